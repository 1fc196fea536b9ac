#include "platform/toolkit/forms.hpp"

#include "platform/toolkit/application.hpp"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace rarizoz::toolkit {

TForm::TForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {}

void TForm::AfterConstruction() {
    fire(OnCreate, this);
}

void TForm::Close() {
    close();
}

void TForm::closeEvent(QCloseEvent* event) {
    if (Application != nullptr && Application->MainForm() == this) {
        event->ignore();
        Application->Terminate();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
    if (!placed_ && Position == TPosition::poScreenCenter) {
        if (const QScreen* where = screen(); where != nullptr) {
            // The client area is centred: the frame's size is not known before it is shown.
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                            where->availableGeometry()));
        }
    }
    placed_ = true;
    QWidget::showEvent(event);
}

} // namespace rarizoz::toolkit

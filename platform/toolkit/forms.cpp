#include "platform/toolkit/forms.hpp"

#include "platform/toolkit/application.hpp"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace rarizoz::toolkit {

TForm::TForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {}

void TForm::AfterConstruction() {
    Fire(OnCreate, this);
}

void TForm::Close() {
    close();
}

void TForm::closeEvent(QCloseEvent* Event) {
    if (Application != nullptr && Application->MainForm() == this) {
        Event->ignore();
        Application->Terminate();
        return;
    }
    QWidget::closeEvent(Event);
}

void TForm::showEvent(QShowEvent* Event) {
    if (!m_placed && Position == TPosition::poScreenCenter) {
        if (const QScreen* where = screen(); where != nullptr) {
            // The client area is centred: the frame's size is not known before it is shown.
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                            where->availableGeometry()));
        }
    }
    m_placed = true;
    QWidget::showEvent(Event);
}

} // namespace rarizoz::toolkit

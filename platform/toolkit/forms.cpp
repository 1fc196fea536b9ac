#include "platform/toolkit/forms.hpp"

#include "platform/toolkit/application.hpp"
#include "platform/toolkit/scalable_fonts.hpp"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

namespace rarizoz::toolkit {

TForm::TForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {}

void TForm::AfterConstruction() {
    fitFonts();
    fire(OnCreate, this);
}

void TForm::fitFonts() {
    fitFontsToPixelRatio(this, devicePixelRatioF());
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
    if (QWindow* window = windowHandle(); window != nullptr && !watchingScreen_) {
        connect(window, &QWindow::screenChanged, this, &TForm::fitFonts);
        watchingScreen_ = true;
    }
    fitFonts();
    QWidget::showEvent(event);
}

} // namespace rarizoz::toolkit

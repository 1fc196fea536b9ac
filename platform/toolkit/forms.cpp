#include "platform/toolkit/forms.hpp"

#include "platform/toolkit/application.hpp"
#include "platform/toolkit/scalable_fonts.hpp"
#include "platform/toolkit/title_bar_frame.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

namespace rarizoz::toolkit {

TForm::TForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {}

TForm::~TForm() {
    // The frame is this form's window: it goes with the form. Out of it first, so that it
    // does not delete the form a second time. A frame deleted by its owner has taken this
    // form along already and is left alone.
    if (frame_ != nullptr && parentWidget() == frame_) {
        TitleBarFrame* frame = frame_;
        frame_ = nullptr;
        setParent(nullptr);
        delete frame;
    }
}

void TForm::setVisible(bool visible) {
    if (visible && frame_ == nullptr && isWindow() &&
        formsDrawTheirTitleBar(QGuiApplication::platformName())) {
        new TitleBarFrame(this); // becomes frame_
    }
    QWidget::setVisible(visible);
    if (frame_ != nullptr && parentWidget() == frame_) {
        frame_->setVisible(visible);
    }
}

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
    if (!placed_ && Position == TPosition::poScreenCenter && isWindow()) {
        if (const QScreen* where = screen(); where != nullptr) {
            // The client area is centred: the frame's size is not known before it is shown.
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                            where->availableGeometry()));
        }
    }
    placed_ = true;
    if (QWindow* window = this->window()->windowHandle(); window != nullptr && !watchingScreen_) {
        connect(window, &QWindow::screenChanged, this, &TForm::fitFonts);
        watchingScreen_ = true;
    }
    fitFonts();
    QWidget::showEvent(event);
}

} // namespace rarizoz::toolkit

#include "platform/toolkit/controls.hpp"

#include "platform/toolkit/text.hpp"

#include <QKeyEvent>

namespace rarizoz::toolkit {

TButton::TButton(const QString& Caption, QWidget* Parent)
    : QPushButton(displayText(Caption), Parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { fire(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TPanel::TPanel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Button);
    // Qt would pick ButtonText to go with that background; the caption keeps WindowText.
    setForegroundRole(QPalette::WindowText);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace rarizoz::toolkit

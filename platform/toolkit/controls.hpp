// Push button and panel as the forms use them.
#pragma once

#include "platform/toolkit/events.hpp"

#include <QLabel>
#include <QPushButton>

namespace rarizoz::toolkit {

// Never a default button; Enter and Return press it while it has the focus, as Space does.
// A CR LF in the caption breaks it into lines.
class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(const QString& Caption, QWidget* Parent);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A raised one-pixel frame in the button face colour with its caption centred both ways.
// It never takes the focus.
class TPanel : public QLabel {
    Q_OBJECT
public:
    TPanel(const QString& Caption, QWidget* Parent);
};

} // namespace rarizoz::toolkit

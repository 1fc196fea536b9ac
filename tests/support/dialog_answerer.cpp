#include "tests/support/dialog_answerer.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace rarizoz::test {

namespace {

// A window's show event starts the look for the dialog; the timer is there for a modal
// widget that comes without one.
constexpr int kPollIntervalMs = 50;

QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

SeenDialog describe(QWidget* dialog, int depth) {
    SeenDialog seen;
    seen.caption = dialog->windowTitle();
    seen.depth = depth;
    if (auto* form = qobject_cast<toolkit::TMessageForm*>(dialog); form != nullptr) {
        seen.kind = form->DlgType();
        seen.message = form->Message();
    }
    if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message")); message != nullptr) {
        seen.text = message->text();
    }
    if (auto* image = dialog->findChild<QLabel*>(QStringLiteral("Image")); image != nullptr) {
        seen.hasIcon = !image->pixmap().isNull();
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        seen.buttons.append(button->text());
        if (button->isDefault()) {
            seen.defaultButton = button->text();
        }
    }
    return seen;
}

} // namespace

Answer Answer::click(const QString& button, std::function<void()> whileOpen) {
    return Answer{How::Click, button, std::move(whileOpen)};
}

Answer Answer::escape() {
    return Answer{How::Escape, {}, {}};
}

Answer Answer::closeBox() {
    return Answer{How::CloseBox, {}, {}};
}

DialogAnswerer::DialogAnswerer(std::vector<Answer> Plan) : plan_(Plan.begin(), Plan.end()) {
    QApplication::instance()->installEventFilter(this);
    timer_.setInterval(kPollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &DialogAnswerer::poll);
    timer_.start();
    // A dialog open already.
    QTimer::singleShot(0, this, &DialogAnswerer::poll);
}

DialogAnswerer::~DialogAnswerer() = default;

bool DialogAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        // Once the show is through, the dialog is the active modal widget.
        QTimer::singleShot(0, this, &DialogAnswerer::poll);
    }
    return false;
}

QStringList DialogAnswerer::texts() const {
    QStringList texts;
    for (const SeenDialog& seen : seen_) {
        texts.append(seen.text);
    }
    return texts;
}

void DialogAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    const bool known = std::any_of(handled_.begin(), handled_.end(),
                                   [modal](const QPointer<QWidget>& p) { return p == modal; });
    if (known) {
        return;
    }
    handled_.emplace_back(modal);
    seen_.push_back(describe(modal, depth_));

    Answer planned;
    if (!plan_.empty()) {
        planned = std::move(plan_.front());
        plan_.pop_front();
    } else if (buttonWithText(modal, QStringLiteral("OK")) != nullptr) {
        planned = Answer::click(QStringLiteral("OK"));
    } else {
        planned = Answer::escape();
    }
    // Answered from a timer of its own: this slot must return first, so that polling goes
    // on while the step runs and any dialog it opens is answered as well.
    QPointer<QWidget> dialog(modal);
    QTimer::singleShot(0, this, [this, dialog, planned] { respond(dialog, planned); });
}

void DialogAnswerer::respond(QPointer<QWidget> dialog, Answer planned) {
    if (planned.whileOpen) {
        ++depth_;
        planned.whileOpen();
        --depth_;
    }
    // The step may have answered the dialog itself.
    if (!dialog || !dialog->isVisible()) {
        return;
    }
    switch (planned.how) {
    case Answer::How::Click:
        if (QPushButton* button = buttonWithText(dialog, planned.button); button != nullptr) {
            button->click();
        } else {
            ADD_FAILURE() << "the dialog has no button " << planned.button.toStdString();
            dialog->close();
        }
        break;
    case Answer::How::Escape: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
        break;
    }
    case Answer::How::CloseBox:
        dialog->close();
        break;
    }
}

} // namespace rarizoz::test

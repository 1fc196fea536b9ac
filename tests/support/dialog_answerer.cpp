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

constexpr int kPollIntervalMs = 5;

QPushButton* ButtonWithText(QWidget* Dialog, const QString& Text) {
    for (QPushButton* button : Dialog->findChildren<QPushButton*>()) {
        if (button->text() == Text) {
            return button;
        }
    }
    return nullptr;
}

SeenDialog Describe(QWidget* Dialog, int Depth) {
    SeenDialog seen;
    seen.caption = Dialog->windowTitle();
    seen.depth = Depth;
    if (auto* form = qobject_cast<toolkit::TMessageForm*>(Dialog); form != nullptr) {
        seen.kind = form->DlgType();
        seen.message = form->Message();
    }
    if (auto* message = Dialog->findChild<QLabel*>(QStringLiteral("Message")); message != nullptr) {
        seen.text = message->text();
    }
    if (auto* image = Dialog->findChild<QLabel*>(QStringLiteral("Image")); image != nullptr) {
        seen.hasIcon = !image->pixmap().isNull();
    }
    for (QPushButton* button : Dialog->findChildren<QPushButton*>()) {
        seen.buttons.append(button->text());
        if (button->isDefault()) {
            seen.defaultButton = button->text();
        }
    }
    return seen;
}

} // namespace

Answer Answer::Click(const QString& Button, std::function<void()> WhileOpen) {
    return Answer{How::Click, Button, std::move(WhileOpen)};
}

Answer Answer::Escape() {
    return Answer{How::Escape, {}, {}};
}

Answer Answer::CloseBox() {
    return Answer{How::CloseBox, {}, {}};
}

DialogAnswerer::DialogAnswerer(std::vector<Answer> Plan) : m_plan(Plan.begin(), Plan.end()) {
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::Poll);
    m_timer.start();
}

DialogAnswerer::~DialogAnswerer() = default;

QStringList DialogAnswerer::Texts() const {
    QStringList texts;
    for (const SeenDialog& seen : m_seen) {
        texts.append(seen.text);
    }
    return texts;
}

void DialogAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    const bool known = std::any_of(m_handled.begin(), m_handled.end(),
                                   [modal](const QPointer<QWidget>& p) { return p == modal; });
    if (known) {
        return;
    }
    m_handled.emplace_back(modal);
    m_seen.push_back(Describe(modal, m_depth));

    Answer planned;
    if (!m_plan.empty()) {
        planned = std::move(m_plan.front());
        m_plan.pop_front();
    } else if (ButtonWithText(modal, QStringLiteral("OK")) != nullptr) {
        planned = Answer::Click(QStringLiteral("OK"));
    } else {
        planned = Answer::Escape();
    }
    // Answered from a timer of its own: this slot must return first, so that polling goes
    // on while the step runs and any dialog it opens is answered as well.
    QPointer<QWidget> dialog(modal);
    QTimer::singleShot(0, this, [this, dialog, planned] { Respond(dialog, planned); });
}

void DialogAnswerer::Respond(QPointer<QWidget> Dialog, Answer Planned) {
    if (Planned.whileOpen) {
        ++m_depth;
        Planned.whileOpen();
        --m_depth;
    }
    // The step may have answered the dialog itself.
    if (!Dialog || !Dialog->isVisible()) {
        return;
    }
    switch (Planned.how) {
    case Answer::How::Click:
        if (QPushButton* button = ButtonWithText(Dialog, Planned.button); button != nullptr) {
            button->click();
        } else {
            ADD_FAILURE() << "the dialog has no button " << Planned.button.toStdString();
            Dialog->close();
        }
        break;
    case Answer::How::Escape: {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Dialog, &press);
        break;
    }
    case Answer::How::CloseBox:
        Dialog->close();
        break;
    }
}

} // namespace rarizoz::test

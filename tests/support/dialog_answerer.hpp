// Answers the real modal dialogs a test brings up: it looks for the active modal widget as
// soon as a window shows, records what the dialog shows, optionally runs a step while the
// dialog is still open (which may itself bring up further dialogs), and then answers it as
// planned.
#pragma once

#include "platform/toolkit/dialogs.hpp"
#include "tests/support/qt_printers.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace rarizoz::test {

struct SeenDialog {
    QString caption;
    // The text as the dialog's label shows it.
    QString text;
    // For the toolkit's message dialog: the text as the caller gave it, CR LF included.
    QString message;
    // Set when the dialog is the toolkit's message dialog.
    std::optional<toolkit::TMsgDlgType> kind;
    bool hasIcon = false;
    QStringList buttons;
    QString defaultButton;
    // How deep in other dialogs it was opened: 0 for one the code under test opened itself.
    int depth = 0;
};

struct Answer {
    enum class How { Click, Escape, CloseBox };
    How how = How::Click;
    // The button's text for Click, mnemonic included ("&Ja").
    QString button;
    // Runs while the dialog is open, before it is answered.
    std::function<void()> whileOpen;

    static Answer click(const QString& button, std::function<void()> whileOpen = {});
    static Answer escape();
    static Answer closeBox();
};

class DialogAnswerer : public QObject {
    Q_OBJECT
public:
    // Dialogs beyond the plan are answered with "OK" when they have it, else with Escape.
    explicit DialogAnswerer(std::vector<Answer> Plan = {});
    ~DialogAnswerer() override;

    const std::vector<SeenDialog>& seen() const { return seen_; }
    QStringList texts() const;
    // Whether every planned answer was used.
    bool planDone() const { return plan_.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    void respond(QPointer<QWidget> dialog, Answer planned);

    std::deque<Answer> plan_;
    std::vector<SeenDialog> seen_;
    std::vector<QPointer<QWidget>> handled_;
    int depth_ = 0;
    QTimer timer_;
};

} // namespace rarizoz::test

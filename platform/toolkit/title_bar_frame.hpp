// A form's own title bar, where Qt would otherwise draw one on the client side: a Wayland
// session whose compositor leaves decorations to its clients (Weston, GNOME). The title bar
// Qt draws there offers minimise, maximise and close whatever the window's flags say, and
// the forms here are never to be maximised. Such a form sits instead in a frameless window of
// its own below a title bar with its caption and only the buttons its flags name.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace rarizoz::toolkit {

class TForm;

// Whether forms draw their own title bar on the Qt platform of that name.
bool formsDrawTheirTitleBar(const QString& platformName);

class TitleBarFrame : public QWidget {
    Q_OBJECT
public:
    // Pixels of the frame's edge around the title bar and the form, and of the title bar.
    static constexpr int kBorder = 1;
    static constexpr int kTitleBarHeight = 29;

    // Takes the form in as its child below the title bar and stands in for its window: the
    // form's caption, a minimise button where its flags ask for one, a close button where
    // they ask for one, never a maximise button. The form keeps its size; the frame's is
    // fixed around it. A form deleted takes its frame along; a frame deleted takes its form.
    explicit TitleBarFrame(TForm* form);
    ~TitleBarFrame() override;

    QAbstractButton* minimizeButton() const { return minimize_; }
    QAbstractButton* closeButton() const { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A close request from the desktop is the form's Close, which decides.
    void closeEvent(QCloseEvent* event) override;

private:
    QRect titleBar() const;
    void placeButtons();

    QPointer<TForm> form_;
    QAbstractButton* minimize_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

} // namespace rarizoz::toolkit

// The form: a top-level window with a creation handler that runs once its controls exist.
#pragma once

#include "platform/toolkit/events.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace rarizoz::toolkit {

class TitleBarFrame;

enum class TPosition { poDesigned, poScreenCenter };

class TForm : public QWidget {
    Q_OBJECT
public:
    // An owner keeps the form as its own window and destroys it with itself.
    explicit TForm(QWidget* Owner = nullptr);
    ~TForm() override;

    // Showing the form shows its window. Where Qt's own title bar would offer a maximise
    // button the flags do not ask for (see title_bar_frame.hpp), that window is a frame with
    // a title bar of the form's own, made when the form is first shown.
    void setVisible(bool visible) override;

    // Runs when the form has been built; bound by the derived form's layout.
    TNotifyEvent OnCreate;

    // Where the form appears when first shown.
    TPosition Position = TPosition::poDesigned;

    // Fires OnCreate. Called by whoever creates the form, right after the constructor:
    // only then do the derived form's controls exist. The controls' faces are fitted to the
    // screen's device pixel ratio first, and again whenever the form moves to another screen.
    void AfterConstruction();

    // Closing the application's main form terminates the application and leaves the
    // window on screen until the application destroys it; any other form is hidden.
    void Close();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TitleBarFrame;
    void fitFonts();

    bool placed_ = false;
    bool watchingScreen_ = false;
    QPointer<TitleBarFrame> frame_;
};

// Creates a form that the caller owns, its creation handler already run.
template <class T, class... Args> std::unique_ptr<T> makeForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

} // namespace rarizoz::toolkit

// The application object: start-up, the main form, the event loop, termination and the
// central exception handler.
//
// Termination and nested loops. Handlers may wait inside nested event loops: a modal
// dialog's loop, or ProcessMessages called again and again while a handler waits. Qt's
// QCoreApplication::exit() would end every loop on the stack at once, so a dialog that a
// handler is waiting in would return with no answer and the handler would go on under
// false pretences. Terminate() therefore never calls it. Run() drives a QEventLoop of its
// own; Terminate() only marks the application as terminated and asks that one loop to
// exit. The request is seen when control comes back to the main loop, that is after the
// outermost handler has returned; nested loops (dialogs, ProcessMessages) go on working
// undisturbed meanwhile, and a dialog opened after the request is shown and waited for
// like any other. Closing the main form calls Terminate() and keeps the window on screen
// until Run() destroys it, so the user sees the window until the program really ends.
//
// Qt's own quit-on-last-window-closed is switched off for the same reason.
#pragma once

#include "platform/toolkit/forms.hpp"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

class QApplication;
class QEventLoop;
class QObject;

namespace rarizoz::toolkit {

class TApplication {
public:
    // The arguments are Qt's: it takes its own options (-platform, -style, ...) out of
    // them when Initialize() brings it up. Both must outlive the object.
    TApplication(int& ArgCount, char** Arguments);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Brings up the GUI toolkit. Nothing else of this class, and no dialog or form, may be
    // used before it.
    void Initialize();

    // Every top-level window has its own taskbar entry here, so the option only records
    // what the program asked for.
    bool MainFormOnTaskBar = false;

    // Caption of the plain message dialogs. Kept apart from the window captions (Qt's
    // application display name would be appended to every window title).
    QString Title;

    // Creates a form of class T and stores it in Reference before its creation handler
    // runs. The first form created becomes the main form. The application owns the form.
    template <class T> void CreateForm(T*& Reference) {
        T* form = new T();
        Reference = form;
        adoptForm(form);
        form->AfterConstruction();
        if (!mainForm_) {
            mainForm_ = form;
        }
    }

    TForm* MainForm() const { return mainForm_.data(); }

    // Shows the main form and dispatches events until Terminate() takes effect, then
    // destroys every form the application owns. Returns the event loop's status, 0.
    // Afterwards the object is as before the first CreateForm, ready for another run.
    int Run();

    // Dispatches every pending event and returns; used by handlers that wait.
    void ProcessMessages();

    // Asks the program to end once control is back in the main loop (see above).
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Call inside a catch block: shows the exception being handled in the error dialog;
    // shows nothing for EAbort.
    void HandleException(QObject* Sender);
    void ShowException(const std::exception& E);

private:
    void adoptForm(TForm* form);
    void destroyForms();

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> qt_;
    std::vector<QPointer<TForm>> forms_;
    QPointer<TForm> mainForm_;
    QEventLoop* mainLoop_ = nullptr;
    bool terminated_ = false;
};

// The one application object; set while a TApplication exists.
extern TApplication* Application;

} // namespace rarizoz::toolkit

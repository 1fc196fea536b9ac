#include "platform/toolkit/application.hpp"

#include "platform/toolkit/dialogs.hpp"
#include "platform/toolkit/exceptions.hpp"

#include <QApplication>
#include <QEventLoop>

#include <stdexcept>

namespace rarizoz::toolkit {

TApplication* Application = nullptr;

namespace {

// Upper bound of one ProcessMessages call, so that a source that never runs dry (a
// zero-interval timer) cannot hold the caller for ever.
constexpr int kProcessMessagesSliceMs = 100;

// Last line of defence: an exception escaping an event handler that was not bound through
// fire() is shown here instead of unwinding through Qt's event dispatch.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application != nullptr) {
                Application->HandleException(receiver);
            }
            return false;
        }
    }
};

} // namespace

TApplication::TApplication(int& ArgCount, char** Arguments) : argc_(ArgCount), argv_(Arguments) {
    Application = this;
}

TApplication::~TApplication() {
    destroyForms();
    qt_.reset();
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Initialize() {
    if (qt_) {
        return;
    }
    qt_ = std::make_unique<GuardedApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::adoptForm(TForm* form) {
    forms_.emplace_back(form);
}

void TApplication::destroyForms() {
    // Latest first, as their creation may have relied on the earlier ones.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        delete it->data();
    }
    forms_.clear();
    mainForm_.clear();
}

int TApplication::Run() {
    int status = 0;
    if (mainForm_ && !terminated_) {
        mainForm_->show();
        QEventLoop loop;
        mainLoop_ = &loop;
        status = loop.exec();
        mainLoop_ = nullptr;
    }
    destroyForms();
    terminated_ = false;
    return status;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kProcessMessagesSliceMs);
}

void TApplication::Terminate() {
    terminated_ = true;
    if (mainLoop_ != nullptr) {
        // Exits the main loop only; loops nested inside it are left running.
        mainLoop_->exit(0);
    }
}

void TApplication::HandleException(QObject* /*Sender*/) {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return;
    }
    try {
        std::rethrow_exception(current);
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unbekannter Fehler"));
    }
}

void TApplication::ShowException(const std::exception& E) {
    MessageDlg(QString::fromUtf8(E.what()), mtError, mbOK, 0);
}

} // namespace rarizoz::toolkit

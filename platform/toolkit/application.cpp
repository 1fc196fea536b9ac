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
// Fire() is shown here instead of unwinding through Qt's event dispatch.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* Receiver, QEvent* Event) override {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (...) {
            if (Application != nullptr) {
                Application->HandleException(Receiver);
            }
            return false;
        }
    }
};

} // namespace

TApplication::TApplication(int& ArgCount, char** Arguments) : m_argc(ArgCount), m_argv(Arguments) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    m_qt.reset();
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Initialize() {
    if (m_qt) {
        return;
    }
    m_qt = std::make_unique<GuardedApplication>(m_argc, m_argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::AdoptForm(TForm* Form) {
    m_forms.emplace_back(Form);
}

void TApplication::DestroyForms() {
    // Latest first, as their creation may have relied on the earlier ones.
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it) {
        delete it->data();
    }
    m_forms.clear();
    m_mainForm.clear();
}

int TApplication::Run() {
    int status = 0;
    if (m_mainForm && !m_terminated) {
        m_mainForm->show();
        QEventLoop loop;
        m_mainLoop = &loop;
        status = loop.exec();
        m_mainLoop = nullptr;
    }
    DestroyForms();
    m_terminated = false;
    return status;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kProcessMessagesSliceMs);
}

void TApplication::Terminate() {
    m_terminated = true;
    if (m_mainLoop != nullptr) {
        // Exits the main loop only; loops nested inside it are left running.
        m_mainLoop->exit(0);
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

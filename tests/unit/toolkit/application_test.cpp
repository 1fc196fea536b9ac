#include "platform/toolkit/application.hpp"
#include "platform/toolkit/controls.hpp"
#include "platform/toolkit/dialogs.hpp"
#include "platform/toolkit/exceptions.hpp"
#include "tests/support/dialog_answerer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

namespace rarizoz::toolkit {
namespace {

using test::Answer;
using test::DialogAnswerer;

// A form like the program's: controls made in the constructor, OnCreate bound to a member.
class TSampleForm : public TForm {
public:
    TSampleForm() {
        Button = new TButton(QStringLiteral("Knopf"), this);
        OnCreate = bind(this, &TSampleForm::FormCreate);
    }

    // Every call of FormCreate on any sample form, also one that reached a destroyed form.
    static inline int calls = 0;

    void FormCreate(QObject* Sender) {
        ++calls;
        created = true;
        sender = Sender;
        buttonExisted = Button != nullptr && Button->parent() == this;
        visibleAtCreate = isVisible();
    }

    TButton* Button = nullptr;
    bool created = false;
    QObject* sender = nullptr;
    bool buttonExisted = false;
    bool visibleAtCreate = true;
};

class ShowCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

// Runs Step once the main loop is running.
void afterStart(std::function<void()> step) {
    QTimer::singleShot(0, Application->MainForm(), step);
}

TEST(CreateForm, TheFirstFormIsTheMainOneAndItsCreationHandlerRunsBeforeItIsShown) {
    TSampleForm* first = nullptr;
    TSampleForm* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Application->MainForm(), first);
    EXPECT_TRUE(first->created);
    EXPECT_EQ(first->sender, first);
    EXPECT_TRUE(first->buttonExisted);
    EXPECT_FALSE(first->visibleAtCreate);
    EXPECT_TRUE(second->created);

    QPointer<TSampleForm> firstAlive(first);
    QPointer<TSampleForm> secondAlive(second);
    bool shownWhileRunning = false;
    afterStart([&] {
        shownWhileRunning = first->isVisible();
        second->Close(); // not the main form: only hidden
        EXPECT_FALSE(Application->Terminated());
        first->Close();
    });
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(shownWhileRunning);
    // Run destroys the forms it owns and leaves no main form behind.
    EXPECT_TRUE(firstAlive.isNull());
    EXPECT_TRUE(secondAlive.isNull());
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_FALSE(Application->Terminated());
}

TEST(CreateForm, TheMainFormIsCentredOnTheScreen) {
    TSampleForm* form = nullptr;
    Application->CreateForm(form);
    form->Position = TPosition::poScreenCenter;
    form->resize(300, 200);
    QPoint centre;
    QPoint screenCentre;
    afterStart([&] {
        centre = form->geometry().center();
        screenCentre = form->screen()->availableGeometry().center();
        form->Close();
    });
    Application->Run();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2);
}

TEST(Terminate, BeforeRunEndsItAtOnceWithoutShowingTheForm) {
    TSampleForm* form = nullptr;
    Application->CreateForm(form);
    QPointer<TSampleForm> alive(form);
    ShowCounter shows;
    form->installEventFilter(&shows);
    Application->Terminate();
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_EQ(shows.count, 0);
    EXPECT_TRUE(alive.isNull());
}

// A close requested while a handler waits in a dialog must neither end that dialog nor
// hide the window; the program ends once the handler has returned to the main loop.
TEST(Terminate, ACloseDuringAModalDialogTakesEffectWhenTheHandlerHasReturned) {
    TSampleForm* form = nullptr;
    Application->CreateForm(form);
    std::vector<std::string> events;
    bool dialogOpenAfterClose = false;
    bool windowShownAfterClose = false;
    DialogAnswerer answerer({Answer::click("&Ja",
                                           [&] {
                                               form->close(); // the close box
                                               events.push_back("close requested");
                                               QApplication::processEvents();
                                               dialogOpenAfterClose =
                                                   QApplication::activeModalWidget() != nullptr;
                                               windowShownAfterClose = form->isVisible();
                                           }),
                             Answer::click("OK")});
    form->Button->OnClick = [&](QObject*) {
        const TModalResult first =
            MessageDlg(QStringLiteral("Wirklich?"), mtInformation, mbYes | mbNo, 0);
        events.push_back(first == mrYes ? "answered yes" : "no answer");
        EXPECT_TRUE(Application->Terminated());
        // A dialog shown after the request is shown and waited for like any other.
        MessageDlg(QStringLiteral("Fertig"), mtInformation, mbOK, 0);
        events.push_back("handler done");
    };
    afterStart([&] { form->Button->click(); });
    EXPECT_EQ(Application->Run(), 0);
    events.push_back("run returned");

    EXPECT_TRUE(dialogOpenAfterClose);
    EXPECT_TRUE(windowShownAfterClose);
    EXPECT_EQ(answerer.texts(), (QStringList{"Wirklich?", "Fertig"}));
    EXPECT_EQ(events, (std::vector<std::string>{"close requested", "answered yes", "handler done",
                                                "run returned"}));
}

TEST(Terminate, ACloseDuringAProcessMessagesWaitLetsTheWaitFinish) {
    TSampleForm* form = nullptr;
    Application->CreateForm(form);
    std::vector<std::string> events;
    bool windowShownDuringWait = true;
    form->Button->OnClick = [&](QObject*) {
        bool waited = false;
        bool closed = false;
        QTimer::singleShot(20, form, [&] {
            form->Close();
            closed = true;
            events.push_back("close requested");
        });
        QTimer::singleShot(60, form, [&] { waited = true; });
        while (!waited) {
            Application->ProcessMessages();
            if (closed) {
                windowShownDuringWait = windowShownDuringWait && form->isVisible();
            }
        }
        events.push_back("wait over");
    };
    afterStart([&] { form->Button->click(); });
    EXPECT_EQ(Application->Run(), 0);
    events.push_back("run returned");
    EXPECT_TRUE(windowShownDuringWait);
    EXPECT_EQ(events, (std::vector<std::string>{"close requested", "wait over", "run returned"}));
}

TEST(ProcessMessages, DeliversWhatIsPending) {
    QObject context;
    int delivered = 0;
    QMetaObject::invokeMethod(
        &context, [&] { ++delivered; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { ++delivered; }, Qt::QueuedConnection);
    Application->ProcessMessages();
    EXPECT_EQ(delivered, 2);
}

struct ThrowCase {
    const char* name;
    std::function<void()> raise;
    std::vector<QString> dialogTexts;
};

void PrintTo(const ThrowCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class CentralExceptionHandler : public testing::TestWithParam<ThrowCase> {};

TEST_P(CentralExceptionHandler, ShowsTheMessageOfAnEscapedException) {
    const ThrowCase& c = GetParam();
    TButton button(QStringLiteral("Knopf"), nullptr);
    int clicks = 0;
    button.OnClick = [&](QObject*) {
        ++clicks;
        c.raise();
    };
    DialogAnswerer answerer;
    button.click();
    button.click(); // the button still works after the exception
    EXPECT_EQ(clicks, 2);
    std::vector<QString> expected;
    for (int i = 0; i < 2; ++i) {
        expected.insert(expected.end(), c.dialogTexts.begin(), c.dialogTexts.end());
    }
    std::vector<QString> texts;
    for (const test::SeenDialog& seen : answerer.seen()) {
        texts.push_back(seen.text);
        EXPECT_EQ(seen.caption, QStringLiteral("Fehler"));
        EXPECT_EQ(seen.kind, mtError);
    }
    EXPECT_EQ(texts, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CentralExceptionHandler,
                         testing::Values(ThrowCase{"StdException",
                                                   [] { throw std::runtime_error("Gerät kaputt"); },
                                                   {QStringLiteral("Gerät kaputt")}},
                                         ThrowCase{"AbortIsSilent", [] { Abort(); }, {}},
                                         ThrowCase{"UnknownType",
                                                   [] { throw 42; },
                                                   {QStringLiteral("Unbekannter Fehler")}}),
                         [](const testing::TestParamInfo<ThrowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CentralExceptionHandlerPaths, AnExceptionInTheCreationHandlerIsShownAndCreationCompletes) {
    class TFailingForm : public TForm {
    public:
        TFailingForm() {
            OnCreate = [](QObject*) { throw std::runtime_error("Anlegen fehlgeschlagen"); };
        }
    };
    DialogAnswerer answerer;
    auto form = makeForm<TFailingForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(answerer.texts(), QStringList{"Anlegen fehlgeschlagen"});
}

TEST(CentralExceptionHandlerPaths, AnExceptionFromAnyEventHandlerIsCaughtBeforeItReachesQt) {
    class Thrower : public QObject {
    public:
        bool event(QEvent* event) override {
            if (event->type() == QEvent::User) {
                throw std::runtime_error("aus einem Ereignis");
            }
            return QObject::event(event);
        }
    };
    Thrower thrower;
    DialogAnswerer answerer;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
    EXPECT_EQ(answerer.texts(), QStringList{"aus einem Ereignis"});
}

TEST(NotifyEvent, IsEmptyUntilBoundAndSilentOnceItsObjectIsGone) {
    TNotifyEvent event;
    EXPECT_FALSE(event);
    fire(event, nullptr); // nothing to call, nothing happens

    auto* form = new TSampleForm();
    event = bind(form, &TSampleForm::FormCreate);
    QObject sender;
    TSampleForm::calls = 0;
    fire(event, &sender);
    EXPECT_TRUE(form->created);
    EXPECT_EQ(form->sender, &sender);
    EXPECT_EQ(TSampleForm::calls, 1);
    delete form;
    fire(event, &sender);
    EXPECT_EQ(TSampleForm::calls, 1) << "the handler ran on a destroyed form";
}

} // namespace
} // namespace rarizoz::toolkit

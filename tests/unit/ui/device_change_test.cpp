// The window's reaction to device arrivals and removals, on the driven tick counter: when
// each re-listing comes, when "Bitte warten..." shows, how deep the reactions nest, and how
// a close requested meanwhile waits for them.
#include "platform/toolkit/application.hpp"
#include "tests/support/tick_script.hpp"
#include "tests/unit/ui/form_fixture.hpp"

#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::Unit1 {
namespace {

using test::drivenTicks;
using toolkit::Application;
using winapi::DWORD;

enum class Change { Arrival, Removal };

// Delivered as the platform delivers it: WM_DEVICECHANGE at the notifier's hidden window.
void notify(Change what) {
    static const winapi::DEV_BROADCAST_HDR header{sizeof header, winapi::DBT_DEVTYP_DEVICEINTERFACE,
                                                  0};
    winapi::SendMessageA(USBNotifier->notifyWindow(), winapi::WM_DEVICECHANGE,
                         what == Change::Arrival ? winapi::DBT_DEVICEARRIVAL
                                                 : winapi::DBT_DEVICEREMOVECOMPLETE,
                         reinterpret_cast<winapi::LPARAM>(&header));
}

// Fillings of the list so far: each begins with the count query.
std::size_t listingCount() {
    std::size_t count = 0;
    for (const test::FtCall& call : test::ftScript().callsOf(test::FtFunction::ListDevices)) {
        count += call.flags == FT_LIST_NUMBER_ONLY ? 1 : 0;
    }
    return count;
}

enum class Seen { PanelShown, Relisted, PanelHidden };

struct Stamp {
    Seen what;
    DWORD tick;
};

void PrintTo(const Stamp& S, std::ostream* Out) {
    static const char* const names[] = {"PanelShown", "Relisted", "PanelHidden"};
    *Out << names[static_cast<int>(S.what)] << '@' << S.tick;
}

// Within this many ticks of the expected one: the reads that the handlers make themselves
// between the waits move the counter a little too.
constexpr DWORD kSlack = 5;

void expectTimeline(const std::vector<Stamp>& actual, const std::vector<Stamp>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].what, expected[i].what)
            << "at " << i << ": " << testing::PrintToString(actual);
        EXPECT_LE(std::abs(static_cast<long>(actual[i].tick) - static_cast<long>(expected[i].tick)),
                  static_cast<long>(kSlack))
            << "at " << i << ": " << testing::PrintToString(actual);
    }
}

class DeviceChangeTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        test::resetTicks();
    }
    void TearDown() override { test::resetTicks(); }

    bool panelVisible() const { return !form->Panel1->isHidden(); }

    // Runs Action from the message processing once the counter has reached Tick.
    void at(DWORD tick, std::function<void()> action) { schedule_.push_back({tick, action}); }
    void at(DWORD tick, Change what) {
        at(tick, [what] { notify(what); });
    }

    // Lets time pass as the idle main loop would until everything scheduled has run, and
    // gives what the window did, each thing stamped with the read at which it was seen.
    std::vector<Stamp> run() {
        std::vector<Stamp> seen;
        std::size_t listings = listingCount();
        bool panel = panelVisible();
        const auto look = [&](DWORD tick) {
            for (const std::size_t now = listingCount(); listings < now; ++listings) {
                seen.push_back({Seen::Relisted, tick});
            }
            if (panelVisible() != panel) {
                panel = !panel;
                seen.push_back({panel ? Seen::PanelShown : Seen::PanelHidden, tick});
            }
        };
        std::size_t posted = 0;
        std::size_t done = 0;
        drivenTicks().onRead = [&](DWORD tick) {
            look(tick);
            for (; posted < schedule_.size() && schedule_[posted].tick <= tick; ++posted) {
                QMetaObject::invokeMethod(
                    form.get(),
                    [&, action = schedule_[posted].action] {
                        action();
                        ++done;
                    },
                    Qt::QueuedConnection);
            }
        };
        while (done < schedule_.size()) {
            winapi::GetTickCount();
            Application->ProcessMessages();
        }
        drivenTicks().onRead = nullptr;
        look(drivenTicks().now - drivenTicks().step);
        return seen;
    }

    struct Scheduled {
        DWORD tick;
        std::function<void()> action;
    };
    std::vector<Scheduled> schedule_;
};

struct TimelineCase {
    const char* name;
    std::vector<std::pair<DWORD, Change>> notifications;
    std::vector<Stamp> expected;
};

void PrintTo(const TimelineCase& C, std::ostream* Out) {
    *Out << C.name;
}

class Timeline : public DeviceChangeTest, public testing::WithParamInterface<TimelineCase> {};

TEST_P(Timeline, EachNotificationRelistsAfterItsOwnWait) {
    ftScript().devices = sampleDevices(1);
    makeForm();
    ftScript().devices = sampleDevices(2);
    for (const auto& [tick, what] : GetParam().notifications) {
        at(tick, what);
    }
    expectTimeline(run(), GetParam().expected);
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(2)));
    EXPECT_FALSE(panelVisible());
}

using enum Seen;
using enum Change;

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Timeline,
    testing::Values(
        TimelineCase{
            "RemovalAlone", {{0, Removal}}, {{PanelShown, 0}, {Relisted, 250}, {PanelHidden, 250}}},
        TimelineCase{"ArrivalAlone",
                     {{0, Arrival}},
                     {{PanelShown, 0}, {Relisted, 4000}, {PanelHidden, 4000}}},
        // The removal's re-listing hides the panel; it stays hidden for the rest of the wait.
        TimelineCase{"ArrivalThenRemovalASecondLater",
                     {{0, Arrival}, {1000, Removal}},
                     {{PanelShown, 0}, {Relisted, 1250}, {PanelHidden, 1250}, {Relisted, 4000}}},
        // The removal's wait is held by the arrival's, nested in it, and ends right after.
        TimelineCase{"RemovalThenArrivalATenthLater",
                     {{0, Removal}, {100, Arrival}},
                     {{PanelShown, 0}, {Relisted, 4100}, {PanelHidden, 4100}, {Relisted, 4100}}},
        TimelineCase{"TwoArrivalsHalfASecondApart",
                     {{0, Arrival}, {500, Arrival}},
                     {{PanelShown, 0}, {Relisted, 4500}, {PanelHidden, 4500}, {Relisted, 4500}}},
        TimelineCase{"ARemovalAfterTheReListingShowsThePanelAgain",
                     {{0, Removal}, {1000, Removal}},
                     {{PanelShown, 0},
                      {Relisted, 250},
                      {PanelHidden, 250},
                      {PanelShown, 1000},
                      {Relisted, 1250},
                      {PanelHidden, 1250}}}),
    [](const testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceChangeTest, TheReactionDropsTheSelectionAndLeavesTheBoxesAlone) {
    ftScript().devices = sampleDevices(1);
    makeForm();
    DeviceSelected = true;
    SelectedSerial = "FTSN0";
    form->vid->setText(QStringLiteral("1209"));
    form->pid->setText(QStringLiteral("0001"));
    at(0, Arrival);
    run();
    EXPECT_FALSE(DeviceSelected);
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(1)))
        << "listed anew even though a selection was dropped";
    EXPECT_EQ(listingCount(), 2u);
}

TEST_F(DeviceChangeTest, FormCreateMakesTheNotifierAndBindsItBeforeTheFirstFilling) {
    ftScript().countStatus = FT_IO_ERROR;
    bool existed = false;
    bool owned = false;
    bool bound = false;
    test::DialogAnswerer answerer({test::Answer::click("OK", [&] {
        existed = USBNotifier != nullptr;
        owned = existed && qobject_cast<TForm1*>(USBNotifier->parent()) != nullptr;
        bound = existed && USBNotifier->OnUSBArrival && USBNotifier->OnUSBRemove;
    })});
    makeForm();
    EXPECT_EQ(answerer.texts(), QStringList{"GetFTDeviceCount - General IO error..."});
    EXPECT_TRUE(existed);
    EXPECT_TRUE(owned);
    EXPECT_TRUE(bound);
    ASSERT_NE(USBNotifier, nullptr);
    EXPECT_EQ(USBNotifier->parent(), form.get());

    QPointer<u_usb::TComponentUSB> notifier(USBNotifier);
    form.reset();
    EXPECT_TRUE(notifier.isNull()) << "the window takes the notifier down with it";
    EXPECT_EQ(USBNotifier, nullptr);
}

struct BurstCase {
    const char* name;
    int notifications;
    std::size_t relistings;
};

void PrintTo(const BurstCase& C, std::ostream* Out) {
    *Out << C.name;
}

class Burst : public DeviceChangeTest, public testing::WithParamInterface<BurstCase> {};

// Notifications 2 ms apart, arrivals and removals in turn, the last an arrival; with each
// the bus changes. Within the bound each one gives its own re-listing; beyond it the
// nesting stays at the bound, and the list is still filled after the last one's wait.
TEST_P(Burst, StaysWithinTheNestingBoundAndEndsWithTheBusAsItIs) {
    const int n = GetParam().notifications;
    makeForm();
    const std::size_t before = listingCount();
    for (int i = 0; i < n; ++i) {
        const Change what = (n - 1 - i) % 2 == 0 ? Arrival : Removal;
        at(static_cast<DWORD>(2 * i), [i, what] {
            ftScript().devices = sampleDevices(i % 5);
            notify(what);
        });
    }
    const std::vector<Stamp> seen = run();

    EXPECT_EQ(listingCount() - before, GetParam().relistings);
    ASSERT_FALSE(seen.empty());
    const DWORD last = static_cast<DWORD>(2 * (n - 1));
    EXPECT_EQ(seen.back().what, Relisted);
    EXPECT_GE(seen.back().tick, last + 4000) << "filled anew after the last notification's wait";
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices((n - 1) % 5)));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Burst,
    testing::Values(BurstCase{"AtTheBound", kMaxNestedDeviceChanges, kMaxNestedDeviceChanges},
                    BurstCase{"OneBeyondTheBound", kMaxNestedDeviceChanges + 1,
                              kMaxNestedDeviceChanges},
                    BurstCase{"AThousand", 1000, kMaxNestedDeviceChanges}),
    [](const testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    std::function<void(TForm1&)> close;
};

void PrintTo(const CloseCase& C, std::ostream* Out) {
    *Out << C.name;
}

class CloseDuringAWait : public DeviceChangeTest, public testing::WithParamInterface<CloseCase> {
protected:
    void TearDown() override {
        Application->Title.clear();
        DeviceChangeTest::TearDown();
    }
};

// The window stays for the rest of the wait and the re-listing; then the program ends.
TEST_P(CloseDuringAWait, EndsTheProgramOnlyAfterTheReListing) {
    ftScript().devices = sampleDevices(1);
    Application->CreateForm(Form1);
    ftScript().devices = sampleDevices(2);
    std::vector<std::string> events;
    bool shownAfterClose = true;
    bool closed = false;
    drivenTicks().onRead = [&](DWORD tick) {
        if (closed) {
            shownAfterClose = shownAfterClose && Form1->isVisible();
        }
        if (tick == 1000) {
            QMetaObject::invokeMethod(
                Form1,
                [&] {
                    GetParam().close(*Form1);
                    closed = true;
                    events.push_back(Application->Terminated() ? "close noted" : "not noted");
                },
                Qt::QueuedConnection);
        }
    };
    QTimer::singleShot(0, Form1, [&] {
        const std::size_t before = listingCount();
        notify(Arrival);
        events.push_back(listingCount() == before + 1 ? "relisted" : "not relisted");
        events.push_back(rowsOf(*Form1) == rowsFor(sampleDevices(2)) && Form1->isVisible()
                             ? "window shows the new list"
                             : "window gone or stale");
    });
    EXPECT_EQ(Application->Run(), 0);
    events.push_back("run returned");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(shownAfterClose);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"close noted", "relisted",
                                                "window shows the new list", "run returned"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseDuringAWait,
    testing::Values(CloseCase{"Beenden",
                              [](TForm1& f) { QTest::mouseClick(f.Button2, Qt::LeftButton); }},
                    CloseCase{"CloseBox", [](TForm1& f) { f.close(); }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::Unit1

// TComponentUSB: its filter, its window procedure and how it turns notifications into events.
#include "notify/u_usb.hpp"
#include "platform/toolkit/exceptions.hpp"
#include "tests/support/dialog_answerer.hpp"

#include <gtest/gtest.h>

#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rarizoz::u_usb {
namespace {

using namespace rarizoz::winapi;
using toolkit::TMessage;

template <class T> std::vector<unsigned char> bytesOf(const T& value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

const std::vector<unsigned char> kUsbClassBytes = {0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
                                                   0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};

TEST(UsbDeviceClass, IsStoredInThePlatformsGuidLayout) {
    EXPECT_EQ(bytesOf(GUID_DEVINTERFACE_USB_DEVICE), kUsbClassBytes);
}

TEST(UsbNotificationFilter, IsTheDeviceInterfaceRecordOfTheUsbClass) {
    std::vector<unsigned char> expected = {32, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), kUsbClassBytes.begin(), kUsbClassBytes.end());
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(bytesOf(usbNotificationFilter()), expected);
}

// Records what reaches the two events.
struct EventLog {
    std::vector<QObject*> arrivals;
    std::vector<QObject*> removals;
};

void bindBoth(TComponentUSB& usb, EventLog& log) {
    usb.OnUSBArrival = [&log](QObject* Sender) { log.arrivals.push_back(Sender); };
    usb.OnUSBRemove = [&log](QObject* Sender) { log.removals.push_back(Sender); };
}

struct MessageCase {
    const char* name;
    UINT msg;
    WPARAM event;
    // The device type of the header the second parameter points to; none: it is 0.
    std::optional<DWORD> deviceType;
    bool bound;
    std::size_t arrivals;
    std::size_t removals;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowProcedure : public testing::TestWithParam<MessageCase> {};

TEST_P(WindowProcedure, RaisesTheEventOfAUsbArrivalOrRemovalAndAnswersZero) {
    const MessageCase& c = GetParam();
    TComponentUSB usb(nullptr);
    EventLog log;
    if (c.bound) {
        bindBoth(usb, log);
    }
    DEV_BROADCAST_HDR header{sizeof header, c.deviceType.value_or(0), 0};
    const LPARAM second = c.deviceType ? reinterpret_cast<LPARAM>(&header) : 0;

    const LRESULT answer = SendMessageA(usb.notifyWindow(), c.msg, c.event, second);

    const LRESULT expectedAnswer =
        c.msg == WM_DEVICECHANGE ? 0 : DefWindowProcA(usb.notifyWindow(), c.msg, c.event, second);
    EXPECT_EQ(answer, expectedAnswer);
    EXPECT_EQ(log.arrivals, std::vector<QObject*>(c.arrivals, &usb));
    EXPECT_EQ(log.removals, std::vector<QObject*>(c.removals, &usb));
}

constexpr UINT kOtherMessage = 0x0401;

INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcedure,
    testing::Values(
        MessageCase{"ArrivalBound", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 5, true, 1, 0},
        MessageCase{"ArrivalUnbound", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 5, false, 0, 0},
        MessageCase{"RemovalBound", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 5, true, 0, 1},
        MessageCase{"RemovalUnbound", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 5, false, 0, 0},
        MessageCase{"ArrivalOfAnOemDevice", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, true, 0, 0},
        MessageCase{"ArrivalOfAVolume", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 2, true, 0, 0},
        MessageCase{"RemovalOfAPort", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 3, true, 0, 0},
        MessageCase{"RemovalOfAHandle", WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 6, true, 0, 0},
        MessageCase{"ArrivalWithoutHeader", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, std::nullopt, true,
                    0, 0},
        // Other event codes come with 0 as the second parameter: it must not be read.
        MessageCase{"DevNodesChanged", WM_DEVICECHANGE, 0x0007, std::nullopt, true, 0, 0},
        MessageCase{"ConfigChanged", WM_DEVICECHANGE, 0x0018, std::nullopt, true, 0, 0},
        MessageCase{"QueryRemove", WM_DEVICECHANGE, 0x8001, std::nullopt, true, 0, 0},
        MessageCase{"QueryRemoveFailed", WM_DEVICECHANGE, 0x8002, std::nullopt, true, 0, 0},
        MessageCase{"RemovePending", WM_DEVICECHANGE, 0x8003, std::nullopt, true, 0, 0},
        MessageCase{"CustomEvent", WM_DEVICECHANGE, 0x8006, std::nullopt, true, 0, 0},
        MessageCase{"UserDefined", WM_DEVICECHANGE, 0xFFFF, std::nullopt, true, 0, 0},
        MessageCase{"AnotherMessageWithTheArrivalCode", kOtherMessage, DBT_DEVICEARRIVAL, 5, true,
                    0, 0}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(WindowProcedureOtherMessages, AnswersWithTheDefaultWindowProcedure) {
    TComponentUSB usb(nullptr);
    // A result left from elsewhere shows that the answer is set, not left alone.
    TMessage message{kOtherMessage, 3, 4, 0x5A5A};
    usb.WndProc(message);
    EXPECT_EQ(message.Result, DefWindowProcA(usb.notifyWindow(), kOtherMessage, 3, 4));
}

TEST(WindowProcedureEvents, AHandlerMayEmptyItsOwnEventWhileItRuns) {
    TComponentUSB usb(nullptr);
    int calls = 0;
    usb.OnUSBArrival = [&usb, &calls, keep = std::make_shared<int>(7)](QObject*) {
        usb.OnUSBArrival = nullptr;
        calls += *keep;
    };
    DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
    SendMessageA(usb.notifyWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                 reinterpret_cast<LPARAM>(&header));
    SendMessageA(usb.notifyWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                 reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(calls, 7);
}

// A derived component that replaces the handler of WM_DEVICECHANGE.
class TCountingUSB : public TComponentUSB {
public:
    TCountingUSB() : TComponentUSB(nullptr) {}
    std::vector<WPARAM> seen;
    std::function<void()> alsoDo;

protected:
    void WMDeviceChange(TMessage& Msg) override {
        seen.push_back(Msg.WParam);
        if (alsoDo) {
            alsoDo();
        }
    }
};

TEST(WindowProcedureDispatch, ReachesAReplacedDeviceChangeHandlerOnly) {
    TCountingUSB usb;
    SendMessageA(usb.notifyWindow(), WM_DEVICECHANGE, 0x0007, 0);
    SendMessageA(usb.notifyWindow(), kOtherMessage, 0x0007, 0);
    EXPECT_EQ(usb.seen, std::vector<WPARAM>{0x0007});
}

struct EscapeCase {
    const char* name;
    // Makes the component whose procedure sees the exception, and binds what throws.
    std::function<std::unique_ptr<TComponentUSB>(int& Calls)> make;
    QStringList dialogs;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapedException : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedException, IsReportedTheAnswerIsZeroAndTheNextArrivalIsHandled) {
    test::DialogAnswerer answerer;
    int calls = 0;
    const std::unique_ptr<TComponentUSB> usb = GetParam().make(calls);
    DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SendMessageA(usb->notifyWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                               reinterpret_cast<LPARAM>(&header)),
                  0);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(answerer.texts(), GetParam().dialogs);
    for (const test::SeenDialog& seen : answerer.seen()) {
        EXPECT_EQ(seen.caption, QStringLiteral("Fehler"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Throwers, EscapedException,
    testing::Values(EscapeCase{"FromTheArrivalHandler",
                               [](int& calls) {
                                   auto usb = std::make_unique<TComponentUSB>(nullptr);
                                   usb->OnUSBArrival = [&calls](QObject*) {
                                       ++calls;
                                       throw std::runtime_error("Gerät weg");
                                   };
                                   return usb;
                               },
                               {"Gerät weg", "Gerät weg"}},
                    EscapeCase{"AbortIsSilent",
                               [](int& calls) {
                                   auto usb = std::make_unique<TComponentUSB>(nullptr);
                                   usb->OnUSBArrival = [&calls](QObject*) {
                                       ++calls;
                                       toolkit::Abort();
                                   };
                                   return usb;
                               },
                               {}},
                    EscapeCase{"FromAReplacedHandler",
                               [](int& calls) {
                                   auto usb = std::make_unique<TCountingUSB>();
                                   usb->alsoDo = [&calls] {
                                       ++calls;
                                       throw std::runtime_error("Ersetzt");
                                   };
                                   return std::unique_ptr<TComponentUSB>(std::move(usb));
                               },
                               {"Ersetzt", "Ersetzt"}}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(Component, IsDestroyedByItsOwnerAndReleasesItsWindow) {
    auto owner = std::make_unique<QObject>();
    auto* usb = new TComponentUSB(owner.get());
    QPointer<TComponentUSB> alive(usb);
    const toolkit::HWND window = usb->notifyWindow();
    EXPECT_EQ(usb->parent(), owner.get());
    EXPECT_TRUE(toolkit::IsWindow(window));
    EXPECT_FALSE(usb->OnUSBArrival);
    EXPECT_FALSE(usb->OnUSBRemove);

    owner.reset();
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(toolkit::IsWindow(window));
    DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
    EXPECT_EQ(
        SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&header)),
        0);
}

// Lowers the limit of open descriptors to what is open now, so that the next one fails.
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    rlimit saved_{};
};

TEST(Component, IsMadeAllTheSameWhenTheRegistrationIsRefused) {
    test::DialogAnswerer answerer;
    // One made beforehand: the sanitizer build's type checks need a descriptor of their own
    // the first time they meet a class.
    TComponentUSB(nullptr).RegisterUSBNotification();
    std::unique_ptr<TComponentUSB> usb;
    bool registered = true;
    {
        const NoDescriptorLeft noMonitor;
        usb = std::make_unique<TComponentUSB>(nullptr);
        registered = usb->RegisterUSBNotification();
    }
    EXPECT_FALSE(registered);
    EventLog log;
    bindBoth(*usb, log);
    DEV_BROADCAST_HDR header{sizeof header, DBT_DEVTYP_DEVICEINTERFACE, 0};
    SendMessageA(usb->notifyWindow(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(log.removals.size(), 1u);
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_TRUE(usb->RegisterUSBNotification()) << "with a descriptor free it is accepted";
}

} // namespace
} // namespace rarizoz::u_usb

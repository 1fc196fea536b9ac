// The device notifications over a real libudev monitor, against the emulated bus: plugs and
// unplugs reach a hidden window as WM_DEVICECHANGE, read from the Qt event loop.
#include "platform/toolkit/utf8_locale.hpp"
#include "platform/winapi/device_monitor.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::winapi {
namespace {

using emulator::ChipType;
using toolkit::TMessage;

struct Delivery {
    WPARAM event;
    DWORD size;
    DWORD deviceType;
    GUID classGuid;
    // How many deliveries to the same window were under way when this one came.
    int depth;
};

// A hidden window that notes every WM_DEVICECHANGE it gets.
class Recipient {
public:
    Recipient() : wnd_(toolkit::AllocateHWnd([this](TMessage& m) { receive(m); })) {}
    ~Recipient() { release(); }
    Recipient(const Recipient&) = delete;
    Recipient& operator=(const Recipient&) = delete;

    HWND wnd() const { return wnd_; }
    void release() { toolkit::DeallocateHWnd(wnd_); }
    std::vector<WPARAM> events() const {
        std::vector<WPARAM> codes;
        for (const Delivery& d : got) {
            codes.push_back(d.event);
        }
        return codes;
    }

    std::vector<Delivery> got;
    // Runs inside the delivery, after it was noted.
    std::function<void()> whileDelivering;

private:
    void receive(TMessage& message) {
        if (message.Msg != WM_DEVICECHANGE) {
            return;
        }
        const auto* record =
            reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(message.LParam);
        got.push_back({message.WParam, record->dbcc_size, record->dbcc_devicetype,
                       record->dbcc_classguid, depth_});
        ++depth_;
        if (whileDelivering) {
            whileDelivering();
        }
        --depth_;
    }

    HWND wnd_;
    int depth_ = 0;
};

class Registration {
public:
    explicit Registration(HDEVNOTIFY handle) : handle_(handle) {}
    ~Registration() { UnregisterDeviceNotification(handle_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    HDEVNOTIFY get() const { return handle_; }

private:
    HDEVNOTIFY handle_;
};

// Runs the Qt event loop until the condition holds; false after a generous while (a guard
// against hanging, not a timing requirement).
bool processUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool hasEvents(const Recipient& r, std::size_t n) {
    return processUntil([&] { return r.got.size() >= n; });
}

class DeviceNotification : public emulator::test::EmulatedBusTest {
protected:
    emulator::Chip& plugChip(const std::string& serial, ChipType type = ChipType::FT232R) {
        return plugImage(type, emulator::buildImage(type, emulator::test::sampleIdentity(serial)),
                         serial + ".img");
    }

    // Plugs a device that is no chip and waits until the window has heard of it: whatever the
    // events before it brought, the window has got by then.
    bool plugWitness(const Recipient& recipient) {
        const std::size_t before = recipient.got.size();
        bus_->plugForeignDevice(0x046D, 0xC52B, 0x1211, "Unifying Receiver", "");
        return hasEvents(recipient, before + 1);
    }
};

class EachSource : public DeviceNotification, public testing::WithParamInterface<UdevSource> {};

TEST_P(EachSource, APlugAndAnUnplugReachTheWindowOnceEachWithAUsbDeviceInterfaceRecord) {
    Recipient recipient;
    const Registration registration(registerUsbDeviceMonitor(recipient.wnd(), GetParam()));
    ASSERT_NE(registration.get(), nullptr);

    // The bus sends what a kernel sends: "add" for the device and for each of its two
    // interfaces, then "bind" for the device; "remove" for each interface, "unbind" and
    // "remove" for the device. The window hears of the device once each way.
    emulator::Chip& chip = plugChip("RZ000001", ChipType::FT2232H);
    ASSERT_TRUE(hasEvents(recipient, 1));
    bus_->unplug(chip);
    ASSERT_TRUE(hasEvents(recipient, 2));
    ASSERT_TRUE(plugWitness(recipient));

    EXPECT_EQ(recipient.events(), (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE,
                                                       DBT_DEVICEARRIVAL}));
    for (const Delivery& d : recipient.got) {
        EXPECT_EQ(d.size, 32u);
        EXPECT_EQ(d.deviceType, DBT_DEVTYP_DEVICEINTERFACE);
        EXPECT_EQ(d.classGuid, kUsbDeviceInterfaceClass);
        EXPECT_EQ(d.depth, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, EachSource, testing::Values(UdevSource::Udev, UdevSource::Kernel),
                         [](const testing::TestParamInfo<UdevSource>& info) {
                             return std::string(udevSourceName(info.param));
                         });

TEST_F(DeviceNotification, TheRegistrationForTheUsbClassHearsAnyUsbDevice) {
    Recipient recipient;
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterfaceClass;
    const Registration registration(
        RegisterDeviceNotificationA(recipient.wnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    ASSERT_NE(registration.get(), nullptr);
    RecordProperty("udev_source", udevSourceName(udevSourceFor(udevDaemonRuns())));

    bus_->plugForeignDevice(0x046D, 0xC52B, 0x1211, "Unifying Receiver", "");
    ASSERT_TRUE(hasEvents(recipient, 1));
    EXPECT_EQ(recipient.events(), std::vector<WPARAM>{DBT_DEVICEARRIVAL});
}

TEST_F(DeviceNotification, IsRefusedForAWindowThatIsGoneAndForAnotherClass) {
    Recipient gone;
    gone.release();
    EXPECT_EQ(registerUsbDeviceMonitor(gone.wnd(), UdevSource::Kernel), nullptr);

    Recipient recipient;
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    EXPECT_EQ(RegisterDeviceNotificationA(recipient.wnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE),
              nullptr);
    EXPECT_EQ(UnregisterDeviceNotification(nullptr), 0);
}

// The handler runs a nested event loop, as a waiting handler does. The event is already off
// the socket, so it is not delivered again there; a later one is, nested.
TEST_F(DeviceNotification, ANestedLoopGetsTheNextEventButNotTheOneBeingDelivered) {
    Recipient recipient;
    const Registration registration(registerUsbDeviceMonitor(recipient.wnd(), UdevSource::Kernel));
    bool nested = false;
    emulator::Chip* second = nullptr;
    recipient.whileDelivering = [&] {
        if (nested) {
            return;
        }
        nested = true;
        second = &plugChip("RZ000002");
        EXPECT_TRUE(hasEvents(recipient, 2));
    };
    plugChip("RZ000001");
    ASSERT_TRUE(hasEvents(recipient, 2));
    ASSERT_NE(second, nullptr);
    bus_->unplug(*second);
    ASSERT_TRUE(hasEvents(recipient, 3));
    ASSERT_TRUE(plugWitness(recipient));

    EXPECT_EQ(recipient.events(),
              (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE,
                                   DBT_DEVICEARRIVAL}));
    EXPECT_EQ(recipient.got[1].depth, 1);
    EXPECT_EQ(recipient.got[2].depth, 0);
}

// Events that wait on the socket together still come one delivery each, in order, and a
// nested loop gets the one behind the event being delivered.
TEST_F(DeviceNotification, EventsWaitingTogetherComeInOrderTheNextOneNested) {
    Recipient recipient;
    const Registration registration(registerUsbDeviceMonitor(recipient.wnd(), UdevSource::Kernel));
    bool nested = false;
    recipient.whileDelivering = [&] {
        if (!nested) {
            nested = true;
            EXPECT_TRUE(hasEvents(recipient, 2));
        }
    };
    emulator::Chip& first = plugChip("RZ000001");
    bus_->unplug(first);
    plugChip("RZ000002");
    ASSERT_TRUE(hasEvents(recipient, 3));
    ASSERT_TRUE(plugWitness(recipient));

    EXPECT_EQ(recipient.events(), (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE,
                                                       DBT_DEVICEARRIVAL, DBT_DEVICEARRIVAL}));
    EXPECT_EQ(recipient.got[1].depth, 1);
}

struct DropCase {
    const char* name;
    // Makes the first recipient stop listening, before the plug or inside its delivery.
    std::function<void(Recipient&, Registration&)> stop;
    bool insideDelivery;
};

void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

class Dropped : public DeviceNotification, public testing::WithParamInterface<DropCase> {};

// A second registration is the witness: once it has the event, the first has read it too.
TEST_P(Dropped, NothingReachesAWindowThatIsGoneOrARegistrationThatIsReleased) {
    const DropCase& c = GetParam();
    Recipient first;
    Recipient witness;
    Registration registration(registerUsbDeviceMonitor(first.wnd(), UdevSource::Kernel));
    const Registration watching(registerUsbDeviceMonitor(witness.wnd(), UdevSource::Kernel));
    if (c.insideDelivery) {
        first.whileDelivering = [&] { c.stop(first, registration); };
        plugChip("RZ000001");
        ASSERT_TRUE(hasEvents(witness, 1));
        ASSERT_TRUE(hasEvents(first, 1));
    } else {
        c.stop(first, registration);
    }
    plugChip("RZ000002");
    ASSERT_TRUE(hasEvents(witness, c.insideDelivery ? 2 : 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.got.size(), c.insideDelivery ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Dropped,
    testing::Values(DropCase{"WindowReleased", [](Recipient& r, Registration&) { r.release(); },
                             false},
                    DropCase{"RegistrationReleased",
                             [](Recipient&, Registration& g) {
                                 EXPECT_EQ(UnregisterDeviceNotification(g.get()), 1);
                             },
                             false},
                    DropCase{"BothReleasedInsideTheDelivery",
                             [](Recipient& r, Registration& g) {
                                 UnregisterDeviceNotification(g.get());
                                 r.release();
                             },
                             true}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::winapi

int main(int argc, char** argv) {
    // The program's own character set: Qt says nothing of the locale, in CTest's discovery too.
    rarizoz::toolkit::useUtf8Characters();
    testing::InitGoogleTest(&argc, argv);
    // The monitors are read from this application's event loop.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

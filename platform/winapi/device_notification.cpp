#include "platform/winapi/device_monitor.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace rarizoz::winapi {

namespace {

struct UdevUnref {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevContext = std::unique_ptr<udev, UdevUnref>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevUnref>;
using UdevDevice = std::unique_ptr<udev_device, UdevUnref>;

// One registration: a udev monitor on USB devices, read on the thread that made it whenever
// its Qt event loop runs.
class UsbDeviceMonitor {
public:
    UsbDeviceMonitor(HWND recipient, UdevContext context, UdevMonitor monitor)
        : recipient_(recipient), context_(std::move(context)), monitor_(std::move(monitor)),
          notifier_(udev_monitor_get_fd(monitor_.get()), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] {
            readWaiting();
            deliverNext();
        });
    }
    UsbDeviceMonitor(const UsbDeviceMonitor&) = delete;
    UsbDeviceMonitor& operator=(const UsbDeviceMonitor&) = delete;

private:
    void readWaiting();
    void deliverNext();

    HWND recipient_;
    UdevContext context_;
    UdevMonitor monitor_;
    QSocketNotifier notifier_;
    // Read off the socket, not yet delivered, oldest first.
    std::deque<WPARAM> waiting_;
};

// Every event waiting is taken off the socket before any is delivered. The recipient may run
// nested event loops, and a socket left readable would fire again in each of them; and a
// burst must not fill the socket while a delivery is under way (a kernel also sends "bind",
// "unbind" and the interfaces' events, which come through wherever the socket filter is not
// applied, as under umockdev).
void UsbDeviceMonitor::readWaiting() {
    while (const UdevDevice device{udev_monitor_receive_device(monitor_.get())}) {
        if (const char* action = udev_device_get_action(device.get()); action != nullptr) {
            if (const std::optional<WPARAM> event = deviceEventOf(action)) {
                waiting_.push_back(*event);
            }
        }
    }
}

// Delivers the oldest event. Those behind it go in later turns of whichever event loop runs
// next, a loop nested inside this delivery included, as the socket's own would have.
void UsbDeviceMonitor::deliverNext() {
    if (waiting_.empty()) {
        return;
    }
    const WPARAM event = waiting_.front();
    waiting_.pop_front();
    if (!waiting_.empty()) {
        QTimer::singleShot(0, &notifier_, [this] { deliverNext(); });
    }
    DEV_BROADCAST_DEVICEINTERFACE_A record{};
    record.dbcc_size = sizeof record;
    record.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record.dbcc_classguid = kUsbDeviceInterfaceClass;
    // The registration may be released inside the delivery; nothing of it is used after.
    SendMessageA(recipient_, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&record));
}

struct Registrations {
    std::uintptr_t lastId = 0;
    std::unordered_map<std::uintptr_t, std::unique_ptr<UsbDeviceMonitor>> monitors;
};

Registrations& Registry() {
    static Registrations registrations;
    return registrations;
}

std::unique_ptr<UsbDeviceMonitor> openMonitor(HWND recipient, UdevSource source) {
    UdevContext context(udev_new());
    if (!context) {
        return nullptr;
    }
    UdevMonitor monitor(udev_monitor_new_from_netlink(context.get(), udevSourceName(source)));
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return nullptr;
    }
    return std::make_unique<UsbDeviceMonitor>(recipient, std::move(context), std::move(monitor));
}

} // namespace

HDEVNOTIFY registerUsbDeviceMonitor(HWND recipient, UdevSource source) {
    if (!toolkit::IsWindow(recipient) || QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<UsbDeviceMonitor> monitor = openMonitor(recipient, source);
    if (!monitor) {
        return nullptr;
    }
    Registrations& registrations = Registry();
    const std::uintptr_t id = ++registrations.lastId;
    registrations.monitors.emplace(id, std::move(monitor));
    return reinterpret_cast<HDEVNOTIFY>(id);
}

bool udevDaemonRuns() {
    return ::access("/run/udev/control", F_OK) == 0;
}

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE Recipient, const void* NotificationFilter,
                                       DWORD Flags) {
    if (!filterServed(NotificationFilter, Flags)) {
        return nullptr;
    }
    return registerUsbDeviceMonitor(static_cast<HWND>(Recipient), udevSourceFor(udevDaemonRuns()));
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle) {
    return Registry().monitors.erase(reinterpret_cast<std::uintptr_t>(Handle)) > 0 ? 1 : 0;
}

} // namespace rarizoz::winapi

// RAII for the libudev, libusb and libftdi1 objects the tests use.
#pragma once

#include <ftdi.h>
#include <libudev.h>
#include <libusb.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace rarizoz::emulator::test {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
using Udev = std::unique_ptr<udev, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevDeleter>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevDeleter>;

inline std::optional<std::string> sysattr(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

inline std::optional<std::string> property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// A udev monitor on events of subsystem usb, of one devtype (usb_device by
// default) or of every one (null), and on every event of the further
// subsystems named, listening before anything is plugged. It reads on a
// thread of its own, so that a test may plug a chip that sends more uevents
// than a monitor's socket holds before it looks at them.
class UsbMonitor {
public:
    explicit UsbMonitor(const char* devtype = "usb_device",
                        const std::vector<std::string>& subsystems = {});
    ~UsbMonitor();
    UsbMonitor(const UsbMonitor&) = delete;
    UsbMonitor& operator=(const UsbMonitor&) = delete;

    struct Event {
        std::string action;
        std::string syspath;
        std::string devtype;
        friend bool operator==(const Event&, const Event&) = default;
    };
    // The next event, or nothing when none comes within a generous while
    // (a guard against hanging, not a timing requirement).
    std::optional<Event> next();
    // The next n events; fewer when the rest do not come.
    std::vector<Event> next(std::size_t n);

private:
    void read();

    Udev udev_;
    UdevMonitor monitor_;
    int stop_ = -1; // an eventfd that ends the reading
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
    std::thread reader_;
};

void PrintTo(const UsbMonitor::Event& event, std::ostream* out);

// The uevents of ftdi_sio taking an interface (its sysfs path) with its port
// ttyUSBn, in the kernel's order, and of it letting go again.
std::vector<UsbMonitor::Event> driverBindEvents(const std::string& interface, int tty);
std::vector<UsbMonitor::Event> driverUnbindEvents(const std::string& interface, int tty);

struct DeviceUnref {
    void operator()(libusb_device* d) const { libusb_unref_device(d); }
};
using UsbDevice = std::unique_ptr<libusb_device, DeviceUnref>;

struct HandleClose {
    void operator()(libusb_device_handle* h) const { libusb_close(h); }
};
using UsbHandle = std::unique_ptr<libusb_device_handle, HandleClose>;

class UsbContext {
public:
    UsbContext() { libusb_init(&context_); }
    ~UsbContext() { libusb_exit(context_); }
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;
    libusb_context* get() const { return context_; }

    // The device at that bus address, referenced; null when libusb has none.
    libusb_device* find(int bus, int address) const;
    // That device opened; a device libusb has not or cannot open fails the
    // test, and the handle is null then.
    UsbHandle open(int bus, int address) const;

private:
    libusb_context* context_ = nullptr;
};

struct FtdiFree {
    void operator()(ftdi_context* f) const { ftdi_free(f); }
};
using Ftdi = std::unique_ptr<ftdi_context, FtdiFree>;

// libftdi1 opened on the device at that bus address (channel A), as the D2XX
// library opens it: by its libusb device. A failure to open fails the test;
// the context then has no usb_dev.
Ftdi openFtdi(int bus, int address);

// What libftdi1 makes of the chip at that bus address: its raw read of 128
// words, and its decoder's verdict, IDs and strings. A chip libftdi1 cannot
// read fails the test.
struct LibftdiView {
    std::vector<std::uint8_t> raw;
    int decoded = -1;
    int vendorId = -1;
    int productId = -1;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

LibftdiView readWithLibftdi(int bus, int address);

} // namespace rarizoz::emulator::test

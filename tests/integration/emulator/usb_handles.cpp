#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace rarizoz::emulator::test {

UsbMonitor::UsbMonitor(const char* devtype, const std::vector<std::string>& subsystems)
    : udev_(udev_new()), monitor_(udev_monitor_new_from_netlink(udev_.get(), "udev")),
      stop_(::eventfd(0, EFD_CLOEXEC)) {
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", devtype);
    for (const std::string& subsystem : subsystems) {
        udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), subsystem.c_str(), nullptr);
    }
    udev_monitor_enable_receiving(monitor_.get());
    reader_ = std::thread([this] { read(); });
}

UsbMonitor::~UsbMonitor() {
    const std::uint64_t stop = 1;
    if (::write(stop_, &stop, sizeof stop) != static_cast<ssize_t>(sizeof stop)) {
        ADD_FAILURE() << "the monitor's reader cannot be stopped";
    }
    reader_.join();
    ::close(stop_);
}

void UsbMonitor::read() {
    for (;;) {
        pollfd fds[2] = {{stop_, POLLIN, 0}, {udev_monitor_get_fd(monitor_.get()), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents == 0) {
            continue;
        }
        UdevDevice device(udev_monitor_receive_device(monitor_.get()));
        if (!device) {
            continue;
        }
        const char* devtype = udev_device_get_devtype(device.get());
        Event event{udev_device_get_action(device.get()), udev_device_get_syspath(device.get()),
                    devtype != nullptr ? devtype : ""};
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        arrived_.notify_all();
    }
}

std::optional<UsbMonitor::Event> UsbMonitor::next() {
    constexpr auto kGuard = std::chrono::seconds(10);
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, kGuard, [this] { return !events_.empty(); })) {
        return std::nullopt;
    }
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::vector<UsbMonitor::Event> UsbMonitor::next(std::size_t n) {
    std::vector<Event> events;
    while (events.size() < n) {
        auto event = next();
        if (!event) {
            break;
        }
        events.push_back(std::move(*event));
    }
    return events;
}

void PrintTo(const UsbMonitor::Event& event, std::ostream* out) {
    *out << event.action << ' ' << event.syspath << " (" << event.devtype << ')';
}

namespace {

// The port ftdi_sio makes under the interface, and the port's tty.
std::pair<std::string, std::string> serialPort(const std::string& interface, int tty) {
    const std::string name = "ttyUSB" + std::to_string(tty);
    return {interface + "/" + name, interface + "/" + name + "/tty/" + name};
}

} // namespace

std::vector<UsbMonitor::Event> driverBindEvents(const std::string& interface, int tty) {
    const auto [port, terminal] = serialPort(interface, tty);
    return {{"add", port, ""},
            {"add", terminal, ""},
            {"bind", port, ""},
            {"bind", interface, "usb_interface"}};
}

std::vector<UsbMonitor::Event> driverUnbindEvents(const std::string& interface, int tty) {
    const auto [port, terminal] = serialPort(interface, tty);
    return {{"remove", terminal, ""},
            {"unbind", port, ""},
            {"remove", port, ""},
            {"unbind", interface, "usb_interface"}};
}

libusb_device* UsbContext::find(int bus, int address) const {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(list[i]) == bus &&
            libusb_get_device_address(list[i]) == address) {
            found = libusb_ref_device(list[i]);
        }
    }
    libusb_free_device_list(list, 1);
    return found;
}

UsbHandle UsbContext::open(int bus, int address) const {
    UsbDevice device(find(bus, address));
    libusb_device_handle* handle = nullptr;
    EXPECT_TRUE(device) << "no device at " << bus << "-" << address;
    if (device) {
        EXPECT_EQ(libusb_open(device.get(), &handle), 0);
    }
    return UsbHandle(handle);
}

Ftdi openFtdi(int bus, int address) {
    Ftdi ftdi(ftdi_new());
    if (!ftdi) {
        ADD_FAILURE() << "ftdi_new failed";
        return ftdi;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(ftdi->usb_ctx, &list);
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(list[i]) == bus &&
            libusb_get_device_address(list[i]) == address) {
            device = list[i];
        }
    }
    const int opened = device != nullptr ? ftdi_usb_open_dev(ftdi.get(), device) : -100;
    libusb_free_device_list(list, 1);
    EXPECT_EQ(opened, 0) << ftdi_get_error_string(ftdi.get());
    return ftdi;
}

LibftdiView readWithLibftdi(int bus, int address) {
    LibftdiView view;
    auto ftdi = openFtdi(bus, address);
    if (!ftdi || !ftdi->usb_dev || ftdi_read_eeprom(ftdi.get()) != 0) {
        ADD_FAILURE() << "libftdi1 could not read the chip";
        return view;
    }
    view.raw.resize(256);
    ftdi_get_eeprom_buf(ftdi.get(), view.raw.data(), 256);
    view.decoded = ftdi_eeprom_decode(ftdi.get(), 0);
    ftdi_get_eeprom_value(ftdi.get(), VENDOR_ID, &view.vendorId);
    ftdi_get_eeprom_value(ftdi.get(), PRODUCT_ID, &view.productId);
    char manufacturer[64] = {}, product[64] = {}, serial[64] = {};
    ftdi_eeprom_get_strings(ftdi.get(), manufacturer, 64, product, 64, serial, 64);
    view.manufacturer = manufacturer;
    view.product = product;
    view.serial = serial;
    return view;
}

} // namespace rarizoz::emulator::test

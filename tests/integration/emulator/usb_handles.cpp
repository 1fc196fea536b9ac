#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <poll.h>

namespace rarizoz::emulator::test {

UsbMonitor::UsbMonitor(const char* devtype)
    : udev_(udev_new()), monitor_(udev_monitor_new_from_netlink(udev_.get(), "udev")) {
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", devtype);
    udev_monitor_enable_receiving(monitor_.get());
}

std::optional<UsbMonitor::Event> UsbMonitor::next() {
    constexpr int kGuardMs = 10000;
    pollfd fd{udev_monitor_get_fd(monitor_.get()), POLLIN, 0};
    if (::poll(&fd, 1, kGuardMs) <= 0) {
        return std::nullopt;
    }
    UdevDevice device(udev_monitor_receive_device(monitor_.get()));
    if (!device) {
        return std::nullopt;
    }
    const char* devtype = udev_device_get_devtype(device.get());
    return Event{udev_device_get_action(device.get()), udev_device_get_syspath(device.get()),
                 devtype != nullptr ? devtype : ""};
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

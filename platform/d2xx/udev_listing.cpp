#include "platform/d2xx/udev_listing.hpp"

#include "platform/d2xx/usb_uevent.hpp"

#include <libudev.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace rarizoz::d2xx {

namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// sysfs ends each value with a newline; blanks around it may belong to a serial.
std::string_view withoutNewline(std::string_view text) {
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return text;
}

std::string attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return value == nullptr ? std::string{} : std::string{withoutNewline(value)};
}

template <class T> std::optional<T> number(udev_device* device, const char* name, int base) {
    const std::string text = attribute(device, name);
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::uint8_t> binaryAttribute(udev_device* device, const char* name) {
    const char* syspath = udev_device_get_syspath(device);
    if (syspath == nullptr) {
        return {};
    }
    std::ifstream file(std::string{syspath} + "/" + name, std::ios::binary);
    if (!file) {
        return {};
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string_view property(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

UsbDeviceRecord recordOf(udev_device* device) {
    UsbDeviceRecord record;
    const char* name = udev_device_get_sysname(device);
    record.name = name == nullptr ? std::string{} : std::string{name};
    // The uevent, read once, carries the numbers; the attribute files, one read each, are
    // for a device whose uevent lacks them.
    const std::optional<int> bus = parseDeviceNumber(property(device, "BUSNUM"));
    const std::optional<int> address = parseDeviceNumber(property(device, "DEVNUM"));
    const std::optional<UsbProductProperty> ids = parseProductProperty(property(device, "PRODUCT"));
    if (bus && address && ids) {
        record.busNumber = *bus;
        record.deviceAddress = *address;
        record.vendorId = ids->vendorId;
        record.productId = ids->productId;
        record.bcdDevice = ids->bcdDevice;
    } else {
        record.busNumber = number<int>(device, "busnum", 10).value_or(0);
        record.deviceAddress = number<int>(device, "devnum", 10).value_or(0);
        record.vendorId = number<std::uint16_t>(device, "idVendor", 16);
        record.productId = number<std::uint16_t>(device, "idProduct", 16);
        record.bcdDevice = number<std::uint16_t>(device, "bcdDevice", 16);
    }
    record.serial = attribute(device, "serial");
    record.product = attribute(device, "product");
    record.descriptors = binaryAttribute(device, "descriptors");
    return record;
}

} // namespace

std::optional<std::vector<UsbDeviceRecord>> readUsbDevices() {
    const UdevPtr<udev> context{udev_new()};
    if (!context) {
        return std::nullopt;
    }
    const UdevPtr<udev_enumerate> enumerate{udev_enumerate_new(context.get())};
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0 ||
        udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return std::nullopt;
    }
    std::vector<UsbDeviceRecord> records;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        const UdevPtr<udev_device> device{
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry))};
        if (!device) {
            continue; // gone since the scan
        }
        const char* devtype = udev_device_get_devtype(device.get());
        if (devtype == nullptr || std::string_view{devtype} != "usb_device") {
            continue;
        }
        records.push_back(recordOf(device.get()));
    }
    return records;
}

} // namespace rarizoz::d2xx

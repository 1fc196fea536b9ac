// A USB device as its own folder in sysfs shows it: its pair, serial and product, read from
// the attribute files the kernel writes. Opens no device.
#pragma once

#include "driver/usb_pair.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::driver {

struct UsbDeviceFiles {
    std::string name;            // the kernel's name, where it sits: "1-3"
    std::optional<UsbPair> pair; // absent when idVendor or idProduct is missing or no number
    std::string serial;          // empty when the device gives none
    std::string product;
};

// SYSFS/bus/usb/devices/NAME; nothing when there is no such device or the name is not a
// device's ("1-3:1.0" is an interface's, "usb1" a root hub's).
std::optional<UsbDeviceFiles> readUsbDeviceFiles(const std::filesystem::path& sysfs,
                                                 std::string_view name);

// The names of every device under SYSFS/bus/usb/devices whose serial is `serial`, in name
// order.
std::vector<std::string> devicesWithSerial(const std::filesystem::path& sysfs,
                                           std::string_view serial);

} // namespace rarizoz::driver

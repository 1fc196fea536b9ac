// Which driver holds each interface of a USB device, and its serial ports, as sysfs shows it
// now. Opens no device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::driver {

struct InterfaceDriver {
    int number = 0;                 // bInterfaceNumber: channel A is 0
    std::string driver;             // the driver's name, empty when none holds it
    std::vector<std::string> ports; // the serial ports under it, "/dev/ttyUSB0", in order
};

// The interfaces of the device the kernel names `deviceName` ("1-3", "3-1.2") under
// SYSFS/bus/usb/devices, in the order of their numbers; nothing when there is no such
// device (or the name is not one).
std::optional<std::vector<InterfaceDriver>> interfaceDrivers(const std::filesystem::path& sysfs,
                                                             std::string_view deviceName);

} // namespace rarizoz::driver

// The kernel's name of a USB device: where it sits on the bus. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rarizoz::d2xx {

// "<bus>-<port>[.<port>...]", e.g. "1-3" or "2-1.4.2" behind hubs: the name
// of the device's node in /sys/bus/usb/devices. Empty without a port (a root
// hub).
std::string usbDeviceName(int busNumber, std::span<const std::uint8_t> portPath);

} // namespace rarizoz::d2xx

// The kernel's name of a USB device: where it sits on the bus. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rarizoz::d2xx {

// "<bus>-<port>[.<port>...]", e.g. "1-3" or "2-1.4.2" behind hubs: the name
// of the device's node in /sys/bus/usb/devices. Empty without a port (a root
// hub).
std::string usbDeviceName(int busNumber, std::span<const std::uint8_t> portPath);

// Whether the text is such a name, as a user may type it: a bus of 1 to 999, then one to
// seven ports of 1 to 255 (USB's most tiers), in decimal without leading zeros.
bool isUsbDeviceName(std::string_view text);

} // namespace rarizoz::d2xx

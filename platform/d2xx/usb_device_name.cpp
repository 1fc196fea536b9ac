#include "platform/d2xx/usb_device_name.hpp"

namespace rarizoz::d2xx {

std::string usbDeviceName(int busNumber, std::span<const std::uint8_t> portPath) {
    if (portPath.empty()) {
        return {};
    }
    std::string name = std::to_string(busNumber);
    char separator = '-';
    for (const std::uint8_t port : portPath) {
        name += separator;
        name += std::to_string(port);
        separator = '.';
    }
    return name;
}

} // namespace rarizoz::d2xx

#include "platform/d2xx/usb_device_name.hpp"

#include <charconv>

namespace rarizoz::d2xx {

namespace {

// A decimal number from the start of the text, within [1, most], without a leading zero;
// the text then starts after it.
bool takeNumber(std::string_view& text, unsigned most) {
    if (text.empty() || text.front() == '0') {
        return false;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || value > most) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

constexpr unsigned kMostBus = 999;
constexpr unsigned kMostPort = 255;
constexpr int kMostTiers = 7;

} // namespace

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

bool isUsbDeviceName(std::string_view text) {
    if (!takeNumber(text, kMostBus) || text.empty() || text.front() != '-') {
        return false;
    }
    for (int tiers = 0; tiers < kMostTiers; ++tiers) {
        text.remove_prefix(1); // the '-' or '.' before the port
        if (!takeNumber(text, kMostPort)) {
            return false;
        }
        if (text.empty()) {
            return true;
        }
        if (text.front() != '.') {
            return false;
        }
    }
    return false;
}

} // namespace rarizoz::d2xx

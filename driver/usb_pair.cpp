#include "driver/usb_pair.hpp"

#include <array>
#include <cstdio>

namespace rarizoz::driver {

namespace {

std::optional<std::uint16_t> fourHexDigits(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

std::string formatted(const char* format, UsbPair pair) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), format, unsigned{pair.vendorId},
                  unsigned{pair.productId});
    return text.data();
}

} // namespace

std::optional<UsbPair> parseUsbPair(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> vendor = fourHexDigits(text.substr(0, colon));
    const std::optional<std::uint16_t> product = fourHexDigits(text.substr(colon + 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return UsbPair{*vendor, *product};
}

std::string pairText(UsbPair pair) {
    return formatted("%04x:%04x", pair);
}

std::string driverIdText(UsbPair pair) {
    return formatted("%04x %04x", pair);
}

bool ftdiSioTakesByItself(UsbPair pair) {
    if (pair.vendorId != 0x0403) {
        return false;
    }
    for (const std::uint16_t product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) {
        if (pair.productId == product) {
            return true;
        }
    }
    return false;
}

} // namespace rarizoz::driver

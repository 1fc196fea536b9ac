#include "platform/d2xx/usb_uevent.hpp"

#include <charconv>

namespace rarizoz::d2xx {

namespace {

// The whole of text as a number of at most `max`.
template <class T> std::optional<T> whole(std::string_view text, int base, unsigned long max) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc{} || ptr != end || value > max) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

} // namespace

std::optional<UsbProductProperty> parseProductProperty(std::string_view text) {
    const std::size_t first = text.find('/');
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto vendor = whole<std::uint16_t>(text.substr(0, first), 16, 0xFFFF);
    const auto product =
        whole<std::uint16_t>(text.substr(first + 1, second - first - 1), 16, 0xFFFF);
    const auto bcd = whole<std::uint16_t>(text.substr(second + 1), 16, 0xFFFF);
    if (!vendor || !product || !bcd) {
        return std::nullopt;
    }
    return UsbProductProperty{*vendor, *product, *bcd};
}

std::optional<int> parseDeviceNumber(std::string_view text) {
    return whole<int>(text, 10, 999);
}

} // namespace rarizoz::d2xx

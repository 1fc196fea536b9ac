// The numbers FT_OPEN_BY_LOCATION takes: one per USB port path and channel this process has
// seen, never reused, so that a number names the same place for as long as the program runs.
// A number is no address and says nothing by itself; zero is never one. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx {

struct ChipPlace {
    std::string portPath; // "1-2.3", as sysfs names the USB device
    int channel = 0;      // 0 = A

    friend bool operator==(const ChipPlace&, const ChipPlace&) = default;
};

class LocationTable {
public:
    // The place's number, given on first sight. Channels 0 to 3 only; an empty port path or
    // another channel has no number (0).
    std::uint32_t locationOf(const ChipPlace& place);

    // The place a number stands for; nothing for 0 or a number never given.
    std::optional<ChipPlace> placeOf(std::uint32_t location) const;

private:
    std::vector<std::string> portPaths_; // a port path's number is its index + 1
};

} // namespace rarizoz::d2xx

#include "platform/d2xx/location_table.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

namespace {

// The channel sits in the low bits, so a chip's channels have neighbouring numbers.
constexpr unsigned kChannelBits = 2;
constexpr int kChannels = 1 << kChannelBits;

} // namespace

std::uint32_t LocationTable::locationOf(const ChipPlace& place) {
    if (place.portPath.empty() || place.channel < 0 || place.channel >= kChannels) {
        return 0;
    }
    auto known = std::find(portPaths_.begin(), portPaths_.end(), place.portPath);
    if (known == portPaths_.end()) {
        // So many places no bus holds: the numbers would overflow first.
        if (portPaths_.size() >= (std::uint32_t{1} << (32 - kChannelBits)) - 1) {
            return 0;
        }
        portPaths_.push_back(place.portPath);
        known = std::prev(portPaths_.end());
    }
    const auto index = static_cast<std::uint32_t>(known - portPaths_.begin()) + 1;
    return (index << kChannelBits) | static_cast<std::uint32_t>(place.channel);
}

std::optional<ChipPlace> LocationTable::placeOf(std::uint32_t location) const {
    const std::uint32_t index = location >> kChannelBits;
    if (index == 0 || index > portPaths_.size()) {
        return std::nullopt;
    }
    return ChipPlace{portPaths_[index - 1], static_cast<int>(location & (kChannels - 1))};
}

} // namespace rarizoz::d2xx

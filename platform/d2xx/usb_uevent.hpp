// The numbers a USB device's uevent carries, as the kernel writes them. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rarizoz::d2xx {

struct UsbProductProperty {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;

    friend bool operator==(const UsbProductProperty&, const UsbProductProperty&) = default;
};

// PRODUCT, "idVendor/idProduct/bcdDevice" in lower-case hex without leading zeros
// ("1209/1/600"); nothing for any other text.
std::optional<UsbProductProperty> parseProductProperty(std::string_view text);

// BUSNUM or DEVNUM, decimal with leading zeros ("001"); nothing for any other text.
std::optional<int> parseDeviceNumber(std::string_view text);

} // namespace rarizoz::d2xx

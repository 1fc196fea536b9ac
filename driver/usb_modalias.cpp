#include "driver/usb_modalias.hpp"

#include <array>
#include <cstdio>

namespace rarizoz::driver {

namespace {

constexpr std::uint8_t kVendorSpecific = 0xFF;

} // namespace

std::string usbModalias(const UsbInterfaceIds& ids) {
    std::array<char, 64> text{};
    std::snprintf(
        text.data(), text.size(), "usb:v%04Xp%04Xd%04Xdc%02Xdsc%02Xdp%02Xic%02Xisc%02Xip%02Xin%02X",
        unsigned{ids.pair.vendorId}, unsigned{ids.pair.productId}, unsigned{ids.bcdDevice},
        unsigned{ids.deviceClass}, unsigned{ids.deviceSubClass}, unsigned{ids.deviceProtocol},
        unsigned{ids.interfaceClass}, unsigned{ids.interfaceSubClass},
        unsigned{ids.interfaceProtocol}, unsigned{ids.interfaceNumber});
    return text.data();
}

std::vector<UsbInterfaceIds> ftdiChipInterfaces(UsbPair pair, std::uint16_t bcdDevice,
                                                int channels) {
    std::vector<UsbInterfaceIds> interfaces;
    for (int number = 0; number < channels && number <= 0xFF; ++number) {
        UsbInterfaceIds ids;
        ids.pair = pair;
        ids.bcdDevice = bcdDevice;
        ids.interfaceClass = kVendorSpecific;
        ids.interfaceSubClass = kVendorSpecific;
        ids.interfaceProtocol = kVendorSpecific;
        ids.interfaceNumber = static_cast<std::uint8_t>(number);
        interfaces.push_back(ids);
    }
    return interfaces;
}

} // namespace rarizoz::driver

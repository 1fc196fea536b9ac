#include "platform/d2xx/chip_family.hpp"

namespace rarizoz::d2xx {

std::optional<ChipFamily> familyFromBcd(std::uint16_t bcdDevice, std::uint8_t serialStringIndex) {
    switch (bcdDevice) {
    case 0x0200:
        return serialStringIndex == 0 ? ChipFamily::BM : ChipFamily::AM;
    case 0x0400:
        return ChipFamily::BM;
    case 0x0500:
        return ChipFamily::FT2232C;
    case 0x0600:
        return ChipFamily::FT232R;
    case 0x0700:
        return ChipFamily::FT2232H;
    case 0x0800:
        return ChipFamily::FT4232H;
    case 0x0900:
        return ChipFamily::FT232H;
    case 0x1000:
        return ChipFamily::FTX;
    default:
        return std::nullopt;
    }
}

int channelCount(ChipFamily family) {
    switch (family) {
    case ChipFamily::FT2232C:
    case ChipFamily::FT2232H:
        return 2;
    case ChipFamily::FT4232H:
        return 4;
    default:
        return 1;
    }
}

std::string_view chipTypeName(ChipFamily family) {
    switch (family) {
    case ChipFamily::AM:
        return "FT232AM";
    case ChipFamily::BM:
        return "FT232BM";
    case ChipFamily::FT2232C:
        return "FT2232C";
    case ChipFamily::FT232R:
        return "FT232R";
    case ChipFamily::FT2232H:
        return "FT2232H";
    case ChipFamily::FT4232H:
        return "FT4232H";
    case ChipFamily::FT232H:
        return "FT232H";
    case ChipFamily::FTX:
        return "FT-X";
    }
    return "FTDI";
}

} // namespace rarizoz::d2xx

#include "tools/emulator/emulator.hpp"

#include <array>

namespace rarizoz::emulator {

namespace {

struct ChipTraits {
    ChipType type;
    std::string_view name;
    std::uint16_t bcdDevice;
    std::size_t imageSize;
    int channels;
    std::uint16_t defaultProductId;
    std::string_view defaultDescription;
};

constexpr std::array kChips{
    ChipTraits{ChipType::FT232R, "FT232R", 0x0600, 128, 1, 0x6001, "FT232R USB UART"},
    ChipTraits{ChipType::FT232BM, "FT232BM", 0x0400, 128, 1, 0x6001, "USB <-> Serial"},
    ChipTraits{ChipType::FT2232H, "FT2232H", 0x0700, 256, 2, 0x6010, "Dual RS232-HS"},
};

const ChipTraits& traits(ChipType type) {
    for (const auto& chip : kChips) {
        if (chip.type == type) {
            return chip;
        }
    }
    return kChips.front();
}

} // namespace

std::optional<ChipType> parseChipType(std::string_view name) {
    for (const auto& chip : kChips) {
        if (chip.name == name) {
            return chip.type;
        }
    }
    return std::nullopt;
}

std::string_view chipTypeName(ChipType type) {
    return traits(type).name;
}

std::uint16_t chipBcdDevice(ChipType type) {
    return traits(type).bcdDevice;
}

std::size_t chipImageSize(ChipType type) {
    return traits(type).imageSize;
}

int chipChannels(ChipType type) {
    return traits(type).channels;
}

ChipIdentity defaultIdentity(ChipType type) {
    const auto& chip = traits(type);
    return ChipIdentity{0x0403, chip.defaultProductId, "FTDI", std::string(chip.defaultDescription),
                        ""};
}

} // namespace rarizoz::emulator

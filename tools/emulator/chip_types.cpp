#include "tools/emulator/emulator.hpp"

#include <array>
#include <cstdio>

namespace rarizoz::emulator {

namespace {

struct ChipTraits {
    ChipType type;
    std::string_view name;
    std::uint16_t bcdDevice;
    int channels;
    EepromPart usualPart; // Internal: the chip has its own memory and no other
    std::size_t internalSize;
    std::uint16_t defaultProductId;
    std::string_view defaultDescription;
};

// What a blank chip of each family enumerates with is FTDI's default pair for
// it and the product string its datasheet gives (README.md names the sources).
constexpr std::array kChips{
    ChipTraits{ChipType::FT232R, "FT232R", 0x0600, 1, EepromPart::Internal, 128, 0x6001,
               "FT232R USB UART"},
    ChipTraits{ChipType::FT232BM, "FT232BM", 0x0400, 1, EepromPart::C46, 0, 0x6001,
               "USB <-> Serial"},
    ChipTraits{ChipType::FT2232C, "FT2232C", 0x0500, 2, EepromPart::C46, 0, 0x6010, "Dual RS232"},
    ChipTraits{ChipType::FT2232H, "FT2232H", 0x0700, 2, EepromPart::C56, 0, 0x6010,
               "Dual RS232-HS"},
    ChipTraits{ChipType::FT4232H, "FT4232H", 0x0800, 4, EepromPart::C56, 0, 0x6011,
               "Quad RS232-HS"},
    ChipTraits{ChipType::FT232H, "FT232H", 0x0900, 1, EepromPart::C56, 0, 0x6014,
               "Single RS232-HS"},
    ChipTraits{ChipType::FT230X, "FT230X", 0x1000, 1, EepromPart::Internal, 2048, 0x6015,
               "FT230X Basic UART"},
    ChipTraits{ChipType::FT240X, "FT240X", 0x1000, 1, EepromPart::Internal, 2048, 0x6015,
               "FT240X USB FIFO"},
};

struct PartTraits {
    EepromPart part;
    std::string_view name;
    std::size_t size;
};

constexpr std::array kParts{
    PartTraits{EepromPart::C46, "93C46", 128},
    PartTraits{EepromPart::C56, "93C56", 256},
    PartTraits{EepromPart::C66, "93C66", 512},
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

bool chipIsFtx(ChipType type) {
    return type == ChipType::FT230X || type == ChipType::FT240X;
}

int chipChannels(ChipType type) {
    return traits(type).channels;
}

std::optional<EepromPart> parseEepromPart(std::string_view name) {
    for (const auto& part : kParts) {
        if (part.name == name) {
            return part.part;
        }
    }
    return std::nullopt;
}

std::string_view eepromPartName(EepromPart part) {
    for (const auto& known : kParts) {
        if (known.part == part) {
            return known.name;
        }
    }
    return "internal";
}

std::uint8_t eepromPartTypeByte(EepromPart part) {
    switch (part) {
    case EepromPart::C46:
        return 0x46;
    case EepromPart::C56:
        return 0x56;
    case EepromPart::C66:
        return 0x66;
    case EepromPart::Internal:
        break;
    }
    return 0;
}

bool partFits(ChipType type, EepromPart part) {
    return (traits(type).usualPart == EepromPart::Internal) == (part == EepromPart::Internal);
}

ChipModel::ChipModel(ChipType chipType) : type(chipType), eeprom(traits(chipType).usualPart) {}

ChipModel withRelease(ChipModel model, std::uint16_t release) {
    model.release = release == chipBcdDevice(model.type) ? std::nullopt : std::optional(release);
    return model;
}

std::uint16_t modelBcdDevice(const ChipModel& model) {
    return model.release.value_or(chipBcdDevice(model.type));
}

std::string modelName(const ChipModel& model) {
    std::string name(chipTypeName(model.type));
    if (model.eeprom != traits(model.type).usualPart) {
        name += ":";
        name += eepromPartName(model.eeprom);
    }
    if (model.release) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "@%04X", static_cast<unsigned>(*model.release));
        name += digits;
    }
    return name;
}

std::size_t chipImageSize(const ChipModel& model) {
    if (model.eeprom == EepromPart::Internal) {
        return traits(model.type).internalSize;
    }
    for (const auto& part : kParts) {
        if (part.part == model.eeprom) {
            return part.size;
        }
    }
    return 0;
}

ChipIdentity defaultIdentity(ChipType type) {
    const auto& chip = traits(type);
    return ChipIdentity{0x0403, chip.defaultProductId, "FTDI", std::string(chip.defaultDescription),
                        ""};
}

} // namespace rarizoz::emulator

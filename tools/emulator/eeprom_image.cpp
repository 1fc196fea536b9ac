#include "platform/d2xx/eeprom_checksum.hpp"
#include "tools/emulator/eeprom_layout.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usb_strings.hpp"

#include <algorithm>

namespace rarizoz::emulator {

namespace layout {

std::size_t configurationSize(const ChipModel& model) {
    switch (model.type) {
    case ChipType::FT232R:
    case ChipType::FT232BM:
    case ChipType::FT2232C:
        // FT232BM and FT2232C take their configuration from the first 64
        // words of any part; the rest of a 93C56 or 93C66 is not theirs.
        return 128;
    case ChipType::FT2232H:
    case ChipType::FT4232H:
    case ChipType::FT232H:
        return model.eeprom == EepromPart::C46 ? 128 : 256;
    case ChipType::FT230X:
    case ChipType::FT240X:
        return 256;
    }
    return 128;
}

std::size_t stringsStart(const ChipModel& model) {
    // Past the family's configuration bytes, in the upper half of a 256-byte
    // area where the family has one.
    const std::size_t upper = configurationSize(model) == 256 ? 0x80 : 0x00;
    switch (model.type) {
    case ChipType::FT2232H:
    case ChipType::FT4232H:
        return upper + 0x1A;
    case ChipType::FT232H:
        return upper + 0x20;
    case ChipType::FT230X:
    case ChipType::FT240X:
        return kFactoryEnd;
    default:
        return 0x18;
    }
}

d2xx::ChecksumRule checksumRule(const ChipModel& model) {
    const std::size_t word = configurationSize(model) / 2 - 1;
    if (chipIsFtx(model.type)) {
        return d2xx::ChecksumRule{word, d2xx::WordRange{0x12, 0x40}};
    }
    return d2xx::ChecksumRule{word};
}

} // namespace layout

namespace {

void putWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t word(std::span<const std::uint8_t> image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void writeChipConfiguration(const ChipModel& model, std::vector<std::uint8_t>& image) {
    switch (model.type) {
    case ChipType::FT232R:
        image[0x01] = 0x40;
        putWord(image, layout::kUsbVersion, 0x0200);
        image[0x14] = 0x23;
        image[0x15] = 0x10;
        image[0x16] = 0x05;
        break;
    case ChipType::FT232BM:
    case ChipType::FT2232C:
        putWord(image, layout::kUsbVersion, 0x0200);
        image[0x14] = eepromPartTypeByte(model.eeprom);
        break;
    case ChipType::FT2232H:
    case ChipType::FT4232H:
        image[0x00] = 0x08;
        image[0x01] = 0x08;
        image[0x18] = eepromPartTypeByte(model.eeprom);
        break;
    case ChipType::FT232H:
        image[0x1E] = eepromPartTypeByte(model.eeprom);
        break;
    case ChipType::FT230X:
    case ChipType::FT240X:
        // Calibration values of the chip's making: any, but not erased.
        for (std::size_t i = layout::kFactoryStart; i < layout::kFactoryEnd; ++i) {
            image[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
        }
        break;
    }
}

// A string as the chip reads it: the descriptor at the stored offset, its
// length from the pointer table, read with the configuration area's address
// wrap and ending at the first NUL character, as the kernel takes it.
std::string decodeString(std::span<const std::uint8_t> area, std::size_t pointer) {
    const std::size_t size = area.size();
    const std::size_t offset = area[pointer] & (size - 1);
    const std::size_t length = area[pointer + 1];
    if (length < 2) {
        return {};
    }
    std::u16string text;
    for (std::size_t i = 0; i < (length - 2) / 2; ++i) {
        const std::size_t at = offset + 2 + 2 * i;
        const auto unit = static_cast<char16_t>(area[at % size] | (area[(at + 1) % size] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return utf16ToUtf8(text);
}

} // namespace

std::vector<std::uint8_t> buildImage(const ChipModel& model, const ChipIdentity& identity,
                                     std::span<const std::uint8_t> userArea) {
    const std::size_t areaSize = layout::configurationSize(model);
    std::vector<std::uint8_t> image(areaSize, 0);

    writeChipConfiguration(model, image);
    putWord(image, layout::kVendorId, identity.vendorId);
    putWord(image, layout::kProductId, identity.productId);
    putWord(image, layout::kRelease, modelBcdDevice(model));
    image[layout::kConfigAttributes] = layout::kDefaultAttributes;
    image[layout::kMaxPower] = layout::kDefaultMaxPower;

    struct Field {
        std::size_t pointer;
        const std::string& text;
        const char* name;
    };
    std::vector<Field> fields{{layout::kManufacturerString, identity.manufacturer, "manufacturer"},
                              {layout::kProductString, identity.description, "description"}};
    if (!identity.serial.empty()) {
        fields.push_back({layout::kSerialString, identity.serial, "serial number"});
        image[layout::kChipOptions] |= layout::kUseSerialBit;
    }

    const std::size_t end = areaSize - 2; // the checksum word
    std::size_t position = layout::stringsStart(model);
    for (const auto& field : fields) {
        const auto text = utf8ToUtf16(field.text);
        if (!text) {
            throw std::invalid_argument(std::string("the ") + field.name + " is not valid UTF-8");
        }
        const std::size_t length = 2 + 2 * text->size();
        if (position + length > end) {
            throw std::invalid_argument("the strings do not fit the " + modelName(model) +
                                        "'s EEPROM");
        }
        const auto descriptor = stringDescriptor(*text);
        std::copy(descriptor.begin(), descriptor.end(), image.begin() + position);
        image[field.pointer] = static_cast<std::uint8_t>(position | layout::kStringOffsetBit);
        image[field.pointer + 1] = static_cast<std::uint8_t>(length);
        position += length;
    }
    if (position + userArea.size() > end) {
        throw std::invalid_argument("the user area does not fit after the strings");
    }
    std::copy(userArea.begin(), userArea.end(), image.begin() + position);

    d2xx::storeChecksum(image, layout::checksumRule(model));
    image.resize(chipImageSize(model), 0xFF);
    return image;
}

void storeChipChecksum(const ChipModel& model, std::span<std::uint8_t> image) {
    d2xx::storeChecksum(image, layout::checksumRule(model));
}

bool chipChecksumValid(const ChipModel& model, std::span<const std::uint8_t> image) {
    return d2xx::checksumValid(image, layout::checksumRule(model));
}

namespace {

// Bytes of the chip's own data a file of that size holds after the EEPROM.
std::size_t ownDataSize(const ChipModel& model, std::size_t fileSize) {
    const std::size_t eeprom = chipImageSize(model);
    return model.type == ChipType::FT232R && fileSize == 2 * eeprom ? eeprom : 0;
}

} // namespace

std::vector<std::uint8_t> eepromFromFile(const ChipModel& model,
                                         std::span<const std::uint8_t> file) {
    std::vector<std::uint8_t> eeprom(chipImageSize(model), 0xFF);
    const std::size_t written = file.size() - ownDataSize(model, file.size());
    for (std::size_t i = 0; i < written; ++i) {
        eeprom[i % eeprom.size()] = file[i];
    }
    return eeprom;
}

std::vector<std::uint8_t> ownDataFromFile(const ChipModel& model,
                                          std::span<const std::uint8_t> file) {
    const std::size_t size = ownDataSize(model, file.size());
    return std::vector<std::uint8_t>(file.end() - static_cast<std::ptrdiff_t>(size), file.end());
}

bool imageValid(const ChipModel& model, std::span<const std::uint8_t> image) {
    if (image.size() != chipImageSize(model)) {
        return false;
    }
    return !d2xx::isBlank(image.first(layout::configurationSize(model))) &&
           chipChecksumValid(model, image);
}

Enumeration defaultEnumeration(ChipType type) {
    return Enumeration{defaultIdentity(type)};
}

Enumeration enumerationFromImage(const ChipModel& model, std::span<const std::uint8_t> image) {
    if (!imageValid(model, image)) {
        return defaultEnumeration(model.type);
    }
    const auto area = image.first(layout::configurationSize(model));
    Enumeration result;
    result.identity.vendorId = word(area, layout::kVendorId);
    result.identity.productId = word(area, layout::kProductId);
    result.identity.manufacturer = decodeString(area, layout::kManufacturerString);
    result.identity.description = decodeString(area, layout::kProductString);
    if (area[layout::kChipOptions] & layout::kUseSerialBit) {
        result.identity.serial = decodeString(area, layout::kSerialString);
    }
    // Bit 7 is always set in a configuration descriptor; bits 0..4 are reserved.
    result.configAttributes = static_cast<std::uint8_t>(
        (area[layout::kConfigAttributes] & (layout::kSelfPowered | layout::kRemoteWakeup)) |
        layout::kBusPowered);
    result.maxPower = area[layout::kMaxPower];
    return result;
}

ChipIdentity identityFromImage(const ChipModel& model, const std::vector<std::uint8_t>& image) {
    return enumerationFromImage(model, image).identity;
}

} // namespace rarizoz::emulator

#include "platform/d2xx/eeprom_checksum.hpp"
#include "tools/emulator/eeprom_layout.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usb_strings.hpp"

#include <algorithm>

namespace rarizoz::emulator {

namespace {

void putWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t word(std::span<const std::uint8_t> image, std::size_t offset) {
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

void writeChipConfiguration(ChipType type, std::vector<std::uint8_t>& image) {
    switch (type) {
    case ChipType::FT232R:
        image[0x01] = 0x40;
        putWord(image, layout::kUsbVersion, 0x0200);
        image[0x14] = 0x23;
        image[0x15] = 0x10;
        image[0x16] = 0x05;
        break;
    case ChipType::FT232BM:
        putWord(image, layout::kUsbVersion, 0x0200);
        image[0x14] = 0x46;
        break;
    case ChipType::FT2232H:
        image[0x00] = 0x08;
        image[0x01] = 0x08;
        image[0x18] = 0x56;
        break;
    }
}

// A string as the chip reads it: the descriptor at the stored offset, its
// length from the pointer table, read with the EEPROM's address wrap and
// ending at the first NUL character, as the kernel takes it.
std::string decodeString(std::span<const std::uint8_t> image, std::size_t pointer) {
    const std::size_t size = image.size();
    const std::size_t offset = image[pointer] & (size - 1);
    const std::size_t length = image[pointer + 1];
    if (length < 2) {
        return {};
    }
    std::u16string text;
    for (std::size_t i = 0; i < (length - 2) / 2; ++i) {
        const std::size_t at = offset + 2 + 2 * i;
        const auto unit = static_cast<char16_t>(image[at % size] | (image[(at + 1) % size] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return utf16ToUtf8(text);
}

} // namespace

std::vector<std::uint8_t> buildImage(ChipType type, const ChipIdentity& identity,
                                     std::span<const std::uint8_t> userArea) {
    const std::size_t size = chipImageSize(type);
    std::vector<std::uint8_t> image(size, 0);

    writeChipConfiguration(type, image);
    putWord(image, layout::kVendorId, identity.vendorId);
    putWord(image, layout::kProductId, identity.productId);
    putWord(image, layout::kRelease, chipBcdDevice(type));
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

    const std::size_t end = size - 2; // the checksum word
    std::size_t position = layout::stringsStart(type);
    for (const auto& field : fields) {
        const auto text = utf8ToUtf16(field.text);
        if (!text) {
            throw std::invalid_argument(std::string("the ") + field.name + " is not valid UTF-8");
        }
        const std::size_t length = 2 + 2 * text->size();
        if (position + length > end) {
            throw std::invalid_argument(std::string("the strings do not fit the ") +
                                        std::string(chipTypeName(type)) + "'s EEPROM");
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

    d2xx::storeChecksum(image);
    return image;
}

bool imageValid(ChipType type, std::span<const std::uint8_t> image) {
    return image.size() == chipImageSize(type) && !d2xx::isBlank(image) &&
           d2xx::checksumValid(image);
}

Enumeration defaultEnumeration(ChipType type) {
    return Enumeration{defaultIdentity(type)};
}

Enumeration enumerationFromImage(ChipType type, std::span<const std::uint8_t> image) {
    if (!imageValid(type, image)) {
        return defaultEnumeration(type);
    }
    Enumeration result;
    result.identity.vendorId = word(image, layout::kVendorId);
    result.identity.productId = word(image, layout::kProductId);
    result.identity.manufacturer = decodeString(image, layout::kManufacturerString);
    result.identity.description = decodeString(image, layout::kProductString);
    if (image[layout::kChipOptions] & layout::kUseSerialBit) {
        result.identity.serial = decodeString(image, layout::kSerialString);
    }
    // Bit 7 is always set in a configuration descriptor; bits 0..4 are reserved.
    result.configAttributes = static_cast<std::uint8_t>(
        (image[layout::kConfigAttributes] & (layout::kSelfPowered | layout::kRemoteWakeup)) |
        layout::kBusPowered);
    result.maxPower = image[layout::kMaxPower];
    return result;
}

ChipIdentity identityFromImage(ChipType type, const std::vector<std::uint8_t>& image) {
    return enumerationFromImage(type, image).identity;
}

} // namespace rarizoz::emulator

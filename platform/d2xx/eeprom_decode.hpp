// Decoding an FTDI EEPROM image into the fields of FT_PROGRAM_DATA (version 2).
// Pure: works on the bytes as read, trusts none of the lengths or offsets in
// them, and never reads outside the image.
#pragma once

#include "platform/families/chip_family.hpp"

#include "device/ftd2xx.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace rarizoz::d2xx {

// What a valid image says. `fields` holds every non-string field of the record
// (signatures, version and the four pointers stay zero); the strings are
// already cut to fit the caller's buffers (64, 16, 64 and 16 bytes with NUL).
struct EepromContents {
    FT_PROGRAM_DATA fields{};
    std::string manufacturer;
    std::string manufacturerId;
    std::string description;
    std::string serialNumber;
};

enum class DecodeError {
    Blank,           // erased: all 0xFF
    BadChecksum,     // the checksum word does not match the family's rule
    BadSize,         // not a size the family's EEPROM comes in (eepromLayout)
    UnsupportedChip, // an unknown family, whose image this library does not interpret
};

using DecodeResult = std::variant<EepromContents, DecodeError>;

// The image under the family's layout for its size (eeprom_family.hpp).
DecodeResult decodeEeprom(std::optional<ChipFamily> family, std::span<const std::uint8_t> image);

// The serial number the image stores, in full (the record's buffer holds 15
// characters of it). Safe on any image of 128 or 256 bytes, valid or not.
std::string storedSerialNumber(std::span<const std::uint8_t> image);

// Whether the image has the chip give its serial string at enumeration (byte 0x0A,
// bit 3, in every family). False for an image too short to say.
bool serialNumberEnabled(std::span<const std::uint8_t> image);

// One of the three strings, located by its pointer byte (offset, with the
// +0x80 the chip stores, masked to the image) and its length byte (the string
// descriptor's size in bytes, header included). Safe readings of garbage: an
// odd length drops its half character, a length below 2 or a descriptor that
// is not of the string type (3) gives "", a string running past the image end
// is cut there, and the text ends at its first NUL character. At most
// bufferSize - 1 characters.
std::string decodeEepromString(std::span<const std::uint8_t> image, std::uint8_t pointerByte,
                               std::uint8_t lengthByte, std::size_t bufferSize);

} // namespace rarizoz::d2xx

// The size of an EEPROM image as read from a chip, and whether it holds data.
// Pure.
#pragma once

#include "chip_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace rarizoz::d2xx {

// libftdi1's ftdi_read_eeprom reads 128 words, whatever the chip.
inline constexpr std::size_t kRawReadSize = 256;

// The part of a raw read that is the chip's EEPROM: 128 bytes for an FT232R
// (its internal EEPROM has 64 words; the rest of the read means nothing), 128
// bytes when the upper half repeats the lower one (a 93C46 ignores the
// address bit it lacks, so it answers words 64-127 with words 0-63), else 256
// (93C56/93C66). This is the rule ftdi_read_eeprom itself sizes the image by.
std::size_t eepromImageSize(std::optional<ChipFamily> family, std::span<const std::uint8_t> raw);

// How much of a raw read a write covers and a verify compares: 128 bytes on
// an FT232R, else all 256. A 128-byte image read twice may come from a 93C46
// that wraps or from a larger EEPROM holding two copies; writing both copies
// leaves either one reading back with two equal halves (on a 93C46 the upper
// copy lands on the lower one again).
std::size_t eepromWriteSize(std::optional<ChipFamily> family, std::span<const std::uint8_t> raw);

enum class ImageProblem { None, Blank, BadChecksum, BadSize };

ImageProblem checkImage(std::span<const std::uint8_t> image);

} // namespace rarizoz::d2xx

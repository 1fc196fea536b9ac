// FTDI chip families as a USB device reveals them (bcdDevice). Pure.
#pragma once

#include <cstdint>
#include <optional>

namespace rarizoz::d2xx {

enum class ChipFamily { AM, BM, FT2232C, FT232R, FT2232H, FT4232H, FT232H, FTX };

// The family a bcdDevice stands for, or nothing for a release no FTDI chip
// uses. An early BM reports 0x0200 like an AM but carries no serial number
// string (serialStringIndex 0); libftdi1 tells them apart the same way.
std::optional<ChipFamily> familyFromBcd(std::uint16_t bcdDevice, std::uint8_t serialStringIndex);

// Interfaces (channels) the family has: 2 for the FT2232 parts, 4 for FT4232H.
int channelCount(ChipFamily family);

} // namespace rarizoz::d2xx

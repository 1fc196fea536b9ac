// FTDI chip families as a USB device reveals them (bcdDevice). Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rarizoz::d2xx {

enum class ChipFamily { AM, BM, FT2232C, FT232R, FT2232H, FT4232H, FT232H, FTX };

// The family a bcdDevice stands for, or nothing for a release no FTDI chip
// uses. An early BM reports 0x0200 like an AM but carries no serial number
// string (serialStringIndex 0); libftdi1 tells them apart the same way.
std::optional<ChipFamily> familyFromBcd(std::uint16_t bcdDevice, std::uint8_t serialStringIndex);

// Interfaces (channels) the family has: 2 for the FT2232 parts, 4 for FT4232H.
int channelCount(ChipFamily family);

// The name of the family's best-known part, e.g. "FT232R", "FT232BM", "FT-X".
std::string_view chipTypeName(ChipFamily family);

} // namespace rarizoz::d2xx

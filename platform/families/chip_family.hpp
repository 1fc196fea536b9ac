// FTDI chip families as a USB device reveals them (bcdDevice): the family table, with each
// family's release number, channels and name. Pure, and apart from the EEPROM rules
// (platform/d2xx/eeprom_family.hpp), which build on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx {

enum class ChipFamily {
    AM,
    BM,
    FT2232C,
    FT232R,
    FT2232H,
    FT4232H,
    FT232H,
    FTX,
    // The newer families, known from the kernel's ftdi_sio and FTDI's
    // documents, not yet from a chip here (isNewerFamily).
    FT2233HP,
    FT4233HP,
    FT2232HP,
    FT4232HP,
    FT233HP,
    FT232HP,
    FT4232HA,
};

// The family a bcdDevice stands for, or nothing for a release no FTDI chip
// uses. An early BM reports 0x0200 like an AM but carries no serial number
// string (serialStringIndex 0); libftdi1 tells them apart the same way.
std::optional<ChipFamily> familyFromBcd(std::uint16_t bcdDevice, std::uint8_t serialStringIndex);

// Every release number an FTDI family reports, ascending, each once.
std::vector<std::uint16_t> familyReleaseNumbers();

// Interfaces (channels) the family has: 2 for the FT2232 and FT2233 parts,
// 4 for the FT4232 and FT4233 parts, else 1.
int channelCount(ChipFamily family);

// The name of the family's best-known part, e.g. "FT232R", "FT232BM", "FT-X".
std::string_view chipTypeName(ChipFamily family);

// The families after the FT-X (releases 0x2800 to 0x3600), whose descriptors
// and EEPROM images no chip here has shown yet.
bool isNewerFamily(ChipFamily family);

} // namespace rarizoz::d2xx

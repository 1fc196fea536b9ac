// What a chip presents to the host at enumeration, derived from its EEPROM
// as the chip does at power-up. Pure.
#pragma once

#include "tools/emulator/eeprom_layout.hpp"
#include "tools/emulator/emulator.hpp"

#include <cstdint>
#include <span>

namespace rarizoz::emulator {

struct Enumeration {
    ChipIdentity identity;
    std::uint8_t configAttributes = layout::kDefaultAttributes;
    std::uint8_t maxPower = layout::kDefaultMaxPower; // 2 mA units
};

// The EEPROM's size for the model, not blank, and the checksum the family
// computes in the word where it keeps it.
bool imageValid(const ChipModel& model, std::span<const std::uint8_t> image);

Enumeration defaultEnumeration(ChipType type);

// The image's VID, PID, strings and power settings when it is valid, else the
// type's defaults. The serial counts only when the image enables it.
Enumeration enumerationFromImage(const ChipModel& model, std::span<const std::uint8_t> image);

} // namespace rarizoz::emulator

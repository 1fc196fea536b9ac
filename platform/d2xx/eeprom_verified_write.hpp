// The one write path of every EEPROM write of an open chip: the words a write
// plan sends, the read-back of every word written over, and the way back to
// the original after a failure.
#pragma once

#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/d2xx/ftdi_chip.hpp"

#include "device/ftd2xx.h"

#include <cstdint>
#include <span>

namespace rarizoz::d2xx {

// What a write replaces: the footprint it covers, as read, and how the part
// takes its words.
struct Original {
    std::span<const std::uint8_t> footprint;
    WriteRule rule;
};

// Writes `replacement` over the original's footprint (the words that differ,
// or all, as the rule says), reads the whole footprint back, and returns to
// the original after a failure: FT_OK; FT_EEPROM_WRITE_FAILED or FT_IO_ERROR
// (a read-back that failed) with the original verified back; kNotRestored
// without. Where the read only probed the upper half (WriteRule::upperProbed)
// the part is told after the lower half went in: a 93C46 is verified as it
// stands; a larger part holding the image twice takes the upper copy too, and
// is verified and put back over both; any other larger part gets its lower
// half back and FT_NOT_SUPPORTED, as a part this library does not write.
FT_STATUS writeVerified(FtdiChip& chip, const Original& original,
                        std::span<const std::uint8_t> replacement);

} // namespace rarizoz::d2xx

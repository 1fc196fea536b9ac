// Reading and programming the EEPROM of an open chip: the D2XX semantics of
// FT_EE_Read and FT_EE_Program over FtdiChip, and the write of a whole image.
#pragma once

#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/d2xx/ftdi_chip.hpp"
#include "platform/families/chip_family.hpp"

#include "device/ftd2xx.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace rarizoz::d2xx {

struct ChipEeprom {
    std::vector<std::uint8_t> image; // 128 or 256 bytes, as read
    EepromLayout layout;             // the reading the image held up under
    // What a write covers and a verify compares: the image, or the image
    // twice where the read held it twice (see EepromPlan); a write over a
    // part whose upper half the read only probed (rule.upperProbed) learns
    // the rest as it goes.
    std::vector<std::uint8_t> footprint;
    bool writable = false;
    WriteRule rule; // which words a write sends, and the ones it leaves alone
    EepromContents contents;
    EepromPart part = EepromPart::Words64; // as the read told it (see rule.upperProbed)
};

// FT_IO_ERROR for a failed transfer, FT_EEPROM_NOT_PROGRAMMED for a blank
// EEPROM, FT_EEPROM_READ_FAILED for a bad checksum, FT_NOT_SUPPORTED for a
// chip of an unknown family. The image is read as eepromPlan says. Where the
// family reads the lower half first (readsLowerHalfFirst), a part that
// answers the probe words as a 93C46 costs its 64 words and those two; the
// upper half is read as well where they or the lower half's image
// (namesLargerPart) show a larger part, or where the lower half fails its
// checksum.
std::variant<ChipEeprom, FT_STATUS> readChipEeprom(FtdiChip& chip,
                                                   std::optional<ChipFamily> family);

// A failed write after which the original could not be verified back: the
// chip may be left half-written. FT_EEPROM_WRITE_FAILED (and FT_IO_ERROR for
// a read-back that failed) mean the chip holds what it held before.
inline constexpr FT_STATUS kNotRestored = FT_FAILED_TO_WRITE_DEVICE;

// A write the caller's check stopped before anything was written.
inline constexpr FT_STATUS kWriteStopped = FT_OTHER_ERROR;

// Called with the image as just read (every word of the EEPROM, as in
// ChipEeprom::image) right before a write; false stops the write. Empty: no
// check.
using BeforeWrite = std::function<bool(std::span<const std::uint8_t> image)>;

// Writes the record's VID and PID into the image read afresh, verifies by
// reading back, and puts the original back after a failure (kNotRestored when
// that cannot be verified). Where the part writes word by word, only the words
// that change are sent (the VID, the PID and the checksum; once more in the
// upper copy of a part seen to hold two). A family or part this library does
// not write (EepromPlan::writable) gives FT_NOT_SUPPORTED. The record must
// match the chip in everything else (strings: FT_INVALID_PARAMETER; other
// fields: FT_NOT_SUPPORTED). Nothing is written in any of these cases. A
// part whose upper half the read only probed, and which shows one of its own
// after the lower half went in, also gives FT_NOT_SUPPORTED, once its lower
// half is verified back (kNotRestored where it is not).
FT_STATUS programChipEeprom(FtdiChip& chip, std::optional<ChipFamily> family,
                            const FT_PROGRAM_DATA& record, const BeforeWrite& beforeWrite = {});

// Writes a whole image in place of the chip's, by the same write, verify and
// restore, unless refuseReplacement() refuses it against the image read
// afresh, whole (eepromReadSize; nothing written then): where the part writes word by word, only
// the words that differ from the chip's. An image the chip already holds is not written. The chip's
// own image need not be valid: it is what a failed write returns to, whatever it holds.
std::variant<FT_STATUS, ImageRefusal> writeChipImage(FtdiChip& chip,
                                                     std::optional<ChipFamily> family,
                                                     std::span<const std::uint8_t> image,
                                                     const BeforeWrite& beforeWrite = {});

// The words the family's EEPROM holds (eepromReadSize), read as they are and
// not decoded, with what the family table makes of them. FT_IO_ERROR for a
// failed transfer, FT_NOT_SUPPORTED for an unknown family.
struct RawChipEeprom {
    std::vector<std::uint8_t> raw;
    EepromPart part = EepromPart::Words64;
    EepromImageState state = EepromImageState::Invalid;
};
std::variant<RawChipEeprom, FT_STATUS> readRawChipEeprom(FtdiChip& chip,
                                                         std::optional<ChipFamily> family);

// Writes an image into a chip whose EEPROM, read afresh and whole
// (eepromReadSize), holds no valid image, unless planRescue() refuses it
// (nothing written then), with the same write, verify and restore as
// writeChipImage. The hook sees the words the image replaces.
std::variant<FT_STATUS, RescueRefusal> rescueChipImage(FtdiChip& chip,
                                                       std::optional<ChipFamily> family,
                                                       std::span<const std::uint8_t> image,
                                                       const BeforeWrite& beforeWrite = {});

} // namespace rarizoz::d2xx

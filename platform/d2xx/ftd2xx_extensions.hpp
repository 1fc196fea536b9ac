// What this D2XX library offers beyond the D2XX calls: a hook that sees every image an
// EEPROM write is about to replace, a write of a whole image, and the family of an open
// chip.
#pragma once

#include "device/ftd2xx.h"
#include "platform/d2xx/chip_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/d2xx/eeprom_session.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

namespace rarizoz::d2xx {

struct ImageToReplace {
    std::string_view serial;             // the open channel's, as FT_ListDevices lists it
    std::string_view chipType;           // e.g. "FT232R"
    std::span<const std::uint8_t> image; // every word of the EEPROM, exactly as just read
};

// Called inside every EEPROM write (FT_EE_Program, writeEepromImage) with the image read
// afresh, right before anything is written; false stops the write, which then returns
// kWriteStopped with nothing written. It runs while the library holds its lock and the
// chip's: it must not call into this library. Empty: no hook.
using BeforeEepromWrite = std::function<bool(const ImageToReplace&)>;
void setBeforeEepromWrite(BeforeEepromWrite hook);

using d2xx::kWriteStopped;

// FT_OK once the chip holds the image, verified word by word; a failed write returns to
// what the chip held, as FT_EE_Program does (kNotRestored when that cannot be verified).
// A refusal writes nothing.
using ImageWriteResult = std::variant<FT_STATUS, ImageRefusal>;

// Writes a whole EEPROM image over an open handle, holding the chip's lock for the read,
// the write, the verify and any restore. The image must be the chip's own (see
// refuseReplacement): the size of its EEPROM, a valid checksum, and the serial number the
// handle was opened by (with the channel letter on a chip of several channels).
ImageWriteResult writeEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image);

// The family of the chip behind an open handle, as its USB device tells it (bcdDevice):
// FT_INVALID_HANDLE for a handle that is not open, FT_NOT_SUPPORTED for a chip at FTDI's
// vendor ID whose release no FTDI family uses.
std::variant<ChipFamily, FT_STATUS> chipFamilyOf(FT_HANDLE handle);

} // namespace rarizoz::d2xx

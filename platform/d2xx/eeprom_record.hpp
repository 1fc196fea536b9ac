// The caller's FT_PROGRAM_DATA record against what the chip holds. Pure.
#pragma once

#include "platform/d2xx/eeprom_decode.hpp"

#include "device/ftd2xx.h"

namespace rarizoz::d2xx {

// Signatures 0 and 0xFFFFFFFF, version exactly 2 (the only layout declared
// here: a later version is a larger record whose extra fields we would
// silently ignore), and the four string pointers set.
bool recordUsable(const FT_PROGRAM_DATA* record);

// Every field from the chip, strings into the caller's buffers (NUL-terminated
// within 64, 16, 64, 16 bytes). Signatures, version and pointers stay.
void fillRecord(const EepromContents& chip, FT_PROGRAM_DATA& record);

enum class RecordChange {
    None,          // the record says what the chip holds
    VendorProduct, // only VendorId and/or ProductId differ
    Strings,       // a string differs: the record is not this chip's
    OtherFields,   // a field this library does not write differs
};

// Strings are compared within the caller's buffer sizes.
RecordChange compareRecord(const FT_PROGRAM_DATA& record, const EepromContents& chip);

} // namespace rarizoz::d2xx

// What this D2XX library offers beyond the D2XX calls: hooks that see every image an
// EEPROM write is about to replace and how the write ended, the write of a whole image,
// and what a chip that lost its image needs: the chips as devices, opening one by where
// it sits, a raw read and a rescue write; and the family of an open chip.
#pragma once

#include "device/ftd2xx.h"
#include "platform/d2xx/device_rows.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/d2xx/eeprom_session.hpp"
#include "platform/families/chip_family.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rarizoz::d2xx {

struct ImageToReplace {
    // The open channel's, as FT_ListDevices lists it, but empty for a chip that gives none
    // (whose channels list as "A", "B"); on a chip opened by openByPortPath, the device's
    // serial number without a channel letter.
    std::string_view serial;
    std::string_view chipType;           // e.g. "FT232R"
    std::span<const std::uint8_t> image; // every word of the EEPROM, exactly as just read
};

// Called inside every EEPROM write (FT_EE_Program, writeEepromImage, rescueEepromImage)
// with the image read afresh, right before anything is written; false stops the write,
// which then returns kWriteStopped with nothing written. It runs while the library holds
// its lock and the chip's: it must not call into this library. Empty: no hook.
using BeforeEepromWrite = std::function<bool(const ImageToReplace&)>;
void setBeforeEepromWrite(BeforeEepromWrite hook);

// What a write that got as far as the before-write hook left in the chip.
enum class WriteEnd {
    Untouched,        // no word went out: the chip holds what it held
    Written,          // FT_OK once words went out: the chip holds the new ones, verified
    PutBack,          // words went out, the write failed or met a part it does not write, and
                      // the chip was seen to hold again what it held before
    MaybeHalfWritten, // kNotRestored
};

struct FinishedWrite {
    std::string_view serial;   // as ImageToReplace::serial
    std::string_view chipType; // e.g. "FT232R"
    FT_STATUS status;          // what the write returns; kNotRestored: maybe half-written
    WriteEnd end;
};

// Called after every EEPROM write that got as far as the before-write hook, with the
// status the write returns. Under the library's lock, as the before-write hook. Empty:
// no hook.
using AfterEepromWrite = std::function<void(const FinishedWrite&)>;
void setAfterEepromWrite(AfterEepromWrite hook);

using d2xx::kNotRestored;
using d2xx::kWriteStopped;

// FT_OK once the chip holds the image, verified word by word; a failed write returns to
// what the chip held, as FT_EE_Program does (kNotRestored when that cannot be verified).
// A refusal writes nothing.
using ImageWriteResult = std::variant<FT_STATUS, ImageRefusal>;

// Writes a whole EEPROM image over an open handle, holding the chip's lock for the read,
// the write, the verify and any restore. The image must be the chip's own (see
// refuseReplacement): the size of its EEPROM, a valid checksum, the chip's factory words,
// and the serial number and serial-number option the chip's current image stores.
ImageWriteResult writeEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image);

// What FT_EE_Read reads of the chip's EEPROM, under the chip's lock, with what it decodes
// it from: the image, the part, and what a write of it covers. So that a caller can name
// the words a change will send before it is made. FT_EE_Read's failures.
using EepromRead = ChipEeprom;
std::variant<EepromRead, FT_STATUS> readEeprom(FT_HANDLE handle);

// Every FTDI chip on the bus as a USB device, not per channel, in the order FT_ListDevices
// lists their first channels; FT_IO_ERROR when the bus cannot be looked at.
using ChipOnBus = ChipRow;
std::variant<std::vector<ChipOnBus>, FT_STATUS> listChipsOnBus();

// The one FTDI chip a serial number names, as FT_OpenEx finds it (the serial of any of its
// channels): FT_DEVICE_NOT_FOUND when none carries it, FT_INVALID_ARGS when it names more
// than one row (device::namesMoreThanOne), FT_IO_ERROR when the bus cannot be looked at.
// Opens nothing.
std::variant<ChipOnBus, FT_STATUS> chipWithSerial(std::string_view serial);

// Every FTDI chip a serial number names, as chipWithSerial looks for it, in bus order: so
// that a refusal can say where the chips that share it sit. Opens nothing.
std::variant<std::vector<ChipOnBus>, FT_STATUS> chipsWithSerialOnBus(std::string_view serial);

// The FTDI chip at that port path, looked up on the bus without opening it:
// FT_DEVICE_NOT_FOUND when none sits there (nothing, or another kind of device).
std::variant<ChipOnBus, FT_STATUS> chipAtPortPath(std::string_view portPath);

// Opens channel A of the FTDI chip at that port path (ChipOnBus::portPath), giving a
// handle that every other call takes. FT_DEVICE_NOT_FOUND when no FTDI chip sits there;
// the other failures as FT_OpenEx's.
FT_STATUS openByPortPath(std::string_view portPath, FT_HANDLE* handle);

// The port path a location of FT_ListDevices stands for; nothing for one never given.
std::optional<std::string> portPathOfLocation(DWORD location);

// The location of channel A at that port path, as FT_ListDevices gives it, for FT_OpenEx with
// FT_OPEN_BY_LOCATION: so that a chip named by where it sits opens through the D2XX calls.
// The number names the place, whatever sits there now; nothing for an empty port path.
std::optional<DWORD> locationOfPortPath(std::string_view portPath);

// The words of the chip's EEPROM as read (eepromReadSize of its family), not decoded,
// with the part the family table tells from them and whether they hold a valid image;
// read under the chip's lock. FT_NOT_SUPPORTED for an unknown family.
using RawEeprom = RawChipEeprom;
std::variant<RawEeprom, FT_STATUS> readRawEeprom(FT_HANDLE handle);

// Writes an image into a chip whose EEPROM holds no valid image (see planRescue), read
// afresh under the chip's lock, with writeEepromImage's write, verify and restore. A chip
// that holds a valid image, and an image that does not fit the chip, are refused with
// nothing written.
using RescueWriteResult = std::variant<FT_STATUS, RescueRefusal>;
RescueWriteResult rescueEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image);

// The family of the chip behind an open handle, as its USB device tells it (bcdDevice):
// FT_INVALID_HANDLE for a handle that is not open, FT_NOT_SUPPORTED for a chip at FTDI's
// vendor ID whose release no FTDI family uses.
std::variant<ChipFamily, FT_STATUS> chipFamilyOf(FT_HANDLE handle);

} // namespace rarizoz::d2xx

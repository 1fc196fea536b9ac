// Whether a whole image may replace the EEPROM of an open chip, as a restore
// or as a rescue. Pure.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/families/chip_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace rarizoz::d2xx {

enum class ImageRefusal {
    WrongSize,   // not the size of the chip's EEPROM image
    BadChecksum, // blank, or its checksum does not hold by the family's rule
    OtherChip,   // its serial number or factory data is not the open chip's
};

// The chip's side, as a read found it.
struct ChipImage {
    EepromLayout layout;                   // the image's size and checksum rule
    std::span<const std::uint8_t> current; // the image the chip holds now, valid or not
    WordRange kept;                        // words no write changes (factory data)
};

// An image is the chip's own when it has the size of the chip's image, its
// checksum holds, it carries the chip's words that no write changes, and it
// stores the serial number the chip's current image stores, with the same
// serial-number option (byte 0x0A, bit 3). What the chip lists is not the
// test: with the option off a chip enumerates without a serial, although its
// image holds one.
std::optional<ImageRefusal> refuseReplacement(std::span<const std::uint8_t> image,
                                              const ChipImage& chip);

enum class RescueRefusal {
    ChipHoldsAnImage, // the chip's EEPROM holds a valid image: a restore's case
    PartNotWritten,   // an unknown family, or a part this library does not write
    WrongSize,        // not the size of an image of the chip's EEPROM part
    BadChecksum,      // blank, or its checksum does not hold by the family's rule
    OtherFactoryData, // an FT-X's factory words that are not the chip's
};

// How a rescue writes its image: in each copy of the footprint, leaving the
// kept words.
struct RescueWrite {
    EepromLayout layout;
    std::size_t footprintSize = 0;
    WordRange kept;

    friend bool operator==(const RescueWrite&, const RescueWrite&) = default;
};

// Whether an image may go into a chip whose EEPROM holds no valid image
// (judgeEeprom), from a raw read of it. No serial number is compared: the
// chip has none left to compare. The image must be one of the chip's part:
// its size, the family's checksum rule for it, and the chip's factory words.
// A blank or all-zero read does not tell the part, so there an image of any
// size the family's written parts come in is taken; the verify after the write
// then finds a part smaller than the image, and the failed write puts the
// blank back.
std::variant<RescueWrite, RescueRefusal> planRescue(std::optional<ChipFamily> family,
                                                    std::span<const std::uint8_t> raw,
                                                    std::span<const std::uint8_t> image);

// The image as a write puts it over a footprint of that size (see
// EepromPlan::writeSize): once, or once in each half. Precondition:
// footprintSize a multiple of image.size().
std::vector<std::uint8_t> inEachCopy(std::span<const std::uint8_t> image,
                                     std::size_t footprintSize);

} // namespace rarizoz::d2xx

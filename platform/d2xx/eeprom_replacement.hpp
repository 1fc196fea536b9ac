// Whether a whole image may replace the EEPROM of an open chip. Pure.
#pragma once

#include "platform/d2xx/chip_family.hpp"
#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx {

enum class ImageRefusal {
    WrongSize,   // not the size of the chip's EEPROM image
    BadChecksum, // blank, or its checksum does not hold by the family's rule
    OtherChip,   // its serial number or factory data is not the open chip's
};

struct OpenChannel {
    ChipFamily family;
    int channel = 0;               // 0 = A
    std::string_view listedSerial; // as FT_ListDevices lists the channel
};

// The chip's side, as a read found it.
struct ChipImage {
    EepromLayout layout;                   // the image's size and checksum rule
    std::span<const std::uint8_t> current; // the image the chip holds now, valid or not
    WordRange kept;                        // words no write changes (factory data)
};

// An image is the chip's own when it has the size of the chip's image, its
// checksum holds, it carries the chip's words that no write changes, and the
// serial number it stores, with the channel letter on a chip of several
// channels, is the one the channel is listed by.
std::optional<ImageRefusal> refuseReplacement(std::span<const std::uint8_t> image,
                                              const ChipImage& chip, const OpenChannel& open);

// The image as a write puts it over a footprint of that size (see
// EepromPlan::writeSize): once, or once in each half. Precondition:
// footprintSize a multiple of image.size().
std::vector<std::uint8_t> inEachCopy(std::span<const std::uint8_t> image,
                                     std::size_t footprintSize);

} // namespace rarizoz::d2xx

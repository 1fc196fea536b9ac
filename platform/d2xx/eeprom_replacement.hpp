// Whether a whole image may replace the EEPROM of an open chip. Pure.
#pragma once

#include "chip_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx {

enum class ImageRefusal {
    WrongSize,   // not the size of the chip's EEPROM
    BadChecksum, // blank, or its checksum does not hold
    OtherChip,   // the serial number it stores is not the open chip's
};

struct OpenChannel {
    ChipFamily family;
    int channel = 0;               // 0 = A
    std::string_view listedSerial; // as FT_ListDevices lists the channel
};

// An image is the chip's own when it has the size of the chip's EEPROM, its
// checksum holds, and the serial number it stores, with the channel letter on
// a chip of several channels, is the one the channel is listed by.
std::optional<ImageRefusal> refuseReplacement(std::span<const std::uint8_t> image,
                                              std::size_t chipImageSize, const OpenChannel& open);

// The image as a write puts it over a footprint of that size (see
// eepromWriteSize): once, or once in each half. Precondition: footprintSize a
// multiple of image.size().
std::vector<std::uint8_t> inEachCopy(std::span<const std::uint8_t> image,
                                     std::size_t footprintSize);

} // namespace rarizoz::d2xx

// The FTDI configuration EEPROM checksum. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rarizoz::d2xx {

// Images are 128 bytes (93C46, FT232R internal) or 256 bytes (93C56); the
// checksum is the last word of the image.
inline constexpr std::size_t kSmallImageSize = 128;
inline constexpr std::size_t kLargeImageSize = 256;

// True for the image sizes this library reads and writes.
bool isSupportedImageSize(std::size_t size);

// Which words a checksum covers and where it is kept: it sits in word `word`
// and covers every word before it except those in [skipFrom, skipTo), which a
// family keeps outside it (the FT-X's user area).
struct ChecksumRule {
    std::size_t word = 0;
    std::size_t skipFrom = 0;
    std::size_t skipTo = 0;

    friend bool operator==(const ChecksumRule&, const ChecksumRule&) = default;
};

// Start at 0xAAAA; for each covered little-endian word w in order:
// c ^= w, then rotate c left by one. Precondition: the image holds word
// rule.word.
std::uint16_t eepromChecksum(std::span<const std::uint8_t> image, const ChecksumRule& rule);

// False also for an image too short to hold the checksum word.
bool checksumValid(std::span<const std::uint8_t> image, const ChecksumRule& rule);

// Precondition: the image holds word rule.word.
void storeChecksum(std::span<std::uint8_t> image, const ChecksumRule& rule);

// Checksum over every little-endian word before the last one.
// Precondition: isSupportedImageSize(image.size()).
std::uint16_t eepromChecksum(std::span<const std::uint8_t> image);

// The checksum word as stored in the image (little-endian, last word).
std::uint16_t storedChecksum(std::span<const std::uint8_t> image);

bool checksumValid(std::span<const std::uint8_t> image);

// Recomputes the checksum and stores it in the last word.
void storeChecksum(std::span<std::uint8_t> image);

// An erased EEPROM reads all 0xFF.
bool isBlank(std::span<const std::uint8_t> image);

} // namespace rarizoz::d2xx

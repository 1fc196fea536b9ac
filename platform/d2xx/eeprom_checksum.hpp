// The FTDI configuration EEPROM checksum. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rarizoz::d2xx {

// Images are 128 bytes (64 words: 93C46, FT232R internal) or 256 bytes (128
// words: what ftdi_read_eeprom reads of a larger part, or the FT-X's
// configuration).
inline constexpr std::size_t kSmallImageSize = 128;
inline constexpr std::size_t kLargeImageSize = 256;

// True for the image sizes this library reads and writes.
bool isSupportedImageSize(std::size_t size);

// Words [from, to) of an image.
struct WordRange {
    std::size_t from = 0;
    std::size_t to = 0;

    bool contains(std::size_t word) const { return word >= from && word < to; }

    friend bool operator==(const WordRange&, const WordRange&) = default;
};

// Which words a checksum covers and where it is kept: it sits in word `word`
// and covers every word before it except the skipped ones, which a family
// keeps outside it (the FT-X's user area).
struct ChecksumRule {
    constexpr ChecksumRule() = default;
    constexpr explicit ChecksumRule(std::size_t checksumWord, WordRange skippedWords = {})
        : word(checksumWord), skipped(skippedWords) {}

    std::size_t word = 0;
    WordRange skipped;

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

// An erased EEPROM reads all 0xFF.
bool isBlank(std::span<const std::uint8_t> image);

// An image by that rule: not erased, and its checksum holds.
bool holdsImage(std::span<const std::uint8_t> image, const ChecksumRule& rule);

} // namespace rarizoz::d2xx

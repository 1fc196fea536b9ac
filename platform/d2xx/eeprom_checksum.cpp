#include "eeprom_checksum.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

bool isSupportedImageSize(std::size_t size) {
    return size == kSmallImageSize || size == kLargeImageSize;
}

namespace {

std::uint16_t wordAt(std::span<const std::uint8_t> image, std::size_t word) {
    return static_cast<std::uint16_t>(image[2 * word] | (image[2 * word + 1] << 8));
}

// The whole image, checksum in its last word.
ChecksumRule lastWordRule(std::span<const std::uint8_t> image) {
    return ChecksumRule{image.size() / 2 - 1};
}

} // namespace

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t i = 0; i < rule.word; ++i) {
        if (i >= rule.skipFrom && i < rule.skipTo) {
            continue;
        }
        checksum ^= wordAt(image, i);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool checksumValid(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    return image.size() >= 2 * rule.word + 2 &&
           eepromChecksum(image, rule) == wordAt(image, rule.word);
}

void storeChecksum(std::span<std::uint8_t> image, const ChecksumRule& rule) {
    const std::uint16_t checksum = eepromChecksum(image, rule);
    image[2 * rule.word] = static_cast<std::uint8_t>(checksum & 0xFF);
    image[2 * rule.word + 1] = static_cast<std::uint8_t>(checksum >> 8);
}

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image) {
    return eepromChecksum(image, lastWordRule(image));
}

std::uint16_t storedChecksum(std::span<const std::uint8_t> image) {
    return wordAt(image, image.size() / 2 - 1);
}

bool checksumValid(std::span<const std::uint8_t> image) {
    return isSupportedImageSize(image.size()) && checksumValid(image, lastWordRule(image));
}

void storeChecksum(std::span<std::uint8_t> image) {
    storeChecksum(image, lastWordRule(image));
}

bool isBlank(std::span<const std::uint8_t> image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
}

} // namespace rarizoz::d2xx

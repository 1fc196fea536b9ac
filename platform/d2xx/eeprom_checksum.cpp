#include "platform/d2xx/eeprom_checksum.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

bool isSupportedImageSize(std::size_t size) {
    return size == kSmallImageSize || size == kLargeImageSize;
}

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    std::uint16_t checksum = 0xAAAA;
    for (std::size_t i = 0; i < rule.word; ++i) {
        if (rule.skipped.contains(i)) {
            continue;
        }
        checksum ^= readLe16(image, 2 * i);
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

bool checksumValid(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    return image.size() >= 2 * rule.word + 2 &&
           eepromChecksum(image, rule) == readLe16(image, 2 * rule.word);
}

void storeChecksum(std::span<std::uint8_t> image, const ChecksumRule& rule) {
    writeLe16(image, 2 * rule.word, eepromChecksum(image, rule));
}

bool isBlank(std::span<const std::uint8_t> image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
}

bool holdsImage(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    return !isBlank(image) && checksumValid(image, rule);
}

} // namespace rarizoz::d2xx

#include "platform/d2xx/eeprom_checksum.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

bool isSupportedImageSize(std::size_t size) {
    return size == kSmallImageSize || size == kLargeImageSize;
}

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image) {
    std::uint16_t checksum = 0xAAAA;
    const std::size_t words = image.size() / 2;
    for (std::size_t i = 0; i + 1 < words; ++i) {
        const std::uint16_t word = readLe16(image, 2 * i);
        checksum ^= word;
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

std::uint16_t storedChecksum(std::span<const std::uint8_t> image) {
    const std::size_t last = image.size() - 2;
    return readLe16(image, last);
}

bool checksumValid(std::span<const std::uint8_t> image) {
    return isSupportedImageSize(image.size()) && eepromChecksum(image) == storedChecksum(image);
}

void storeChecksum(std::span<std::uint8_t> image) {
    const std::uint16_t checksum = eepromChecksum(image);
    const std::size_t last = image.size() - 2;
    writeLe16(image, last, checksum);
}

bool isBlank(std::span<const std::uint8_t> image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
}

} // namespace rarizoz::d2xx

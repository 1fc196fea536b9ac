#include "eeprom_image.hpp"

#include "eeprom_checksum.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

std::size_t eepromImageSize(std::optional<ChipFamily> family, std::span<const std::uint8_t> raw) {
    if (family == ChipFamily::FT232R || raw.size() < kLargeImageSize) {
        return kSmallImageSize;
    }
    const auto lower = raw.first(kSmallImageSize);
    const auto upper = raw.subspan(kSmallImageSize, kSmallImageSize);
    return std::equal(lower.begin(), lower.end(), upper.begin()) ? kSmallImageSize
                                                                 : kLargeImageSize;
}

std::size_t eepromWriteSize(std::optional<ChipFamily> family, std::span<const std::uint8_t> raw) {
    return family == ChipFamily::FT232R || raw.size() < kLargeImageSize ? kSmallImageSize
                                                                        : kLargeImageSize;
}

ImageProblem checkImage(std::span<const std::uint8_t> image) {
    if (!isSupportedImageSize(image.size())) {
        return ImageProblem::BadSize;
    }
    if (isBlank(image)) {
        return ImageProblem::Blank;
    }
    return checksumValid(image) ? ImageProblem::None : ImageProblem::BadChecksum;
}

} // namespace rarizoz::d2xx

#include "eeprom_replacement.hpp"

#include "eeprom_decode.hpp"
#include "eeprom_image.hpp"

#include <string>

namespace rarizoz::d2xx {

std::optional<ImageRefusal> refuseReplacement(std::span<const std::uint8_t> image,
                                              std::size_t chipImageSize, const OpenChannel& open) {
    if (image.size() != chipImageSize) {
        return ImageRefusal::WrongSize;
    }
    if (checkImage(image) != ImageProblem::None) {
        return ImageRefusal::BadChecksum;
    }
    std::string serial = storedSerialNumber(image);
    if (channelCount(open.family) > 1) {
        serial.push_back(static_cast<char>('A' + open.channel));
    }
    if (serial != open.listedSerial) {
        return ImageRefusal::OtherChip;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> inEachCopy(std::span<const std::uint8_t> image,
                                     std::size_t footprintSize) {
    std::vector<std::uint8_t> copies;
    copies.reserve(footprintSize);
    while (!image.empty() && copies.size() + image.size() <= footprintSize) {
        copies.insert(copies.end(), image.begin(), image.end());
    }
    return copies;
}

} // namespace rarizoz::d2xx

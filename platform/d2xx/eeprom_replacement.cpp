#include "platform/d2xx/eeprom_replacement.hpp"

#include "platform/d2xx/eeprom_decode.hpp"

#include <algorithm>
#include <string>

namespace rarizoz::d2xx {

namespace {

bool sameKeptWords(std::span<const std::uint8_t> image, const ChipImage& chip) {
    const std::size_t from = std::min(2 * chip.kept.from, image.size());
    const std::size_t to = std::min(2 * chip.kept.to, image.size());
    if (chip.current.size() < to) {
        return from == to;
    }
    return std::equal(image.begin() + static_cast<std::ptrdiff_t>(from),
                      image.begin() + static_cast<std::ptrdiff_t>(to),
                      chip.current.begin() + static_cast<std::ptrdiff_t>(from));
}

} // namespace

std::optional<ImageRefusal> refuseReplacement(std::span<const std::uint8_t> image,
                                              const ChipImage& chip, const OpenChannel& open) {
    if (image.size() != chip.layout.imageSize) {
        return ImageRefusal::WrongSize;
    }
    if (isBlank(image) || !checksumValid(image, chip.layout.checksum)) {
        return ImageRefusal::BadChecksum;
    }
    if (!sameKeptWords(image, chip)) {
        return ImageRefusal::OtherChip;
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

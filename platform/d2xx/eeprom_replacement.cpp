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
                                              const ChipImage& chip) {
    if (image.size() != chip.layout.imageSize) {
        return ImageRefusal::WrongSize;
    }
    if (!holdsImage(image, chip.layout.checksum)) {
        return ImageRefusal::BadChecksum;
    }
    if (!sameKeptWords(image, chip)) {
        return ImageRefusal::OtherChip;
    }
    if (storedSerialNumber(image) != storedSerialNumber(chip.current) ||
        serialNumberEnabled(image) != serialNumberEnabled(chip.current)) {
        return ImageRefusal::OtherChip;
    }
    return std::nullopt;
}

std::variant<RescueWrite, RescueRefusal> planRescue(std::optional<ChipFamily> family,
                                                    std::span<const std::uint8_t> raw,
                                                    std::span<const std::uint8_t> image) {
    const std::optional<EepromPlan> plan = eepromPlan(family, raw);
    if (!plan) {
        return RescueRefusal::PartNotWritten;
    }
    const EepromImageState state = judgeEeprom(*family, raw);
    if (state == EepromImageState::Valid) {
        return RescueRefusal::ChipHoldsAnImage;
    }
    if (!plan->writable) {
        return RescueRefusal::PartNotWritten;
    }
    std::vector<EepromLayout> layouts{plan->layout};
    if (state == EepromImageState::Blank) {
        layouts = eepromLayouts(*family, true);
    }
    const auto layout =
        std::find_if(layouts.begin(), layouts.end(), [&](const EepromLayout& candidate) {
            return candidate.imageSize == image.size() &&
                   plan->writeSize % candidate.imageSize == 0;
        });
    if (layout == layouts.end()) {
        return RescueRefusal::WrongSize;
    }
    if (!holdsImage(image, layout->checksum)) {
        return RescueRefusal::BadChecksum;
    }
    const std::span<const std::uint8_t> current = raw.first(std::min(raw.size(), image.size()));
    if (!sameKeptWords(image, ChipImage{*layout, current, plan->kept})) {
        return RescueRefusal::OtherFactoryData;
    }
    return RescueWrite{*layout, plan->writeSize, plan->kept};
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

#include "platform/d2xx/eeprom_session.hpp"

#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/eeprom_record.hpp"
#include "platform/d2xx/eeprom_verified_write.hpp"
#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/d2xx/little_endian.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

namespace {

FT_STATUS statusOf(DecodeError error) {
    switch (error) {
    case DecodeError::Blank:
        return FT_EEPROM_NOT_PROGRAMMED;
    case DecodeError::BadChecksum:
    case DecodeError::BadSize:
        return FT_EEPROM_READ_FAILED;
    case DecodeError::UnsupportedChip:
        return FT_NOT_SUPPORTED;
    }
    return FT_OTHER_ERROR;
}

bool stopped(const BeforeWrite& beforeWrite, std::span<const std::uint8_t> image) {
    return beforeWrite && !beforeWrite(image);
}

std::vector<std::uint8_t> prefixOf(const std::vector<std::uint8_t>& raw, std::size_t size) {
    return std::vector<std::uint8_t>(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(size));
}

struct PlannedRead {
    std::vector<std::uint8_t> raw;
    EepromPlan plan;
    std::vector<WordAnswer> probed; // the upper half's probe words, where only they were read
};

// How much of the part a read takes.
enum class ReadExtent {
    // The configuration: where the family reads the lower half first
    // (readsLowerHalfFirst), that half and the probe words, and the rest of
    // the upper half only where those, or the half's own image, show a
    // larger part.
    Configuration,
    // eepromReadSize: what a whole-image write and a rescue judge the part by.
    Whole,
};

// The upper half's words after the lower half in `raw`, those `answered`
// already taken as answered.
bool readUpperHalf(FtdiChip& chip, std::vector<std::uint8_t>& raw,
                   const std::vector<WordAnswer>& answered) {
    raw.resize(kRawReadSize);
    for (std::size_t word = kSmallImageSize / 2; word < kRawReadSize / 2; ++word) {
        const auto known = std::find_if(answered.begin(), answered.end(),
                                        [word](const WordAnswer& a) { return a.word == word; });
        const std::optional<std::uint16_t> value =
            known != answered.end() ? std::optional{known->value} : chip.readEepromWord(word);
        if (!value) {
            return false;
        }
        writeLe16(raw, 2 * word, *value);
    }
    return true;
}

// The words of the family's EEPROM a read of that extent takes, as read, and
// what the family table makes of them; nothing decoded or checked yet.
std::variant<PlannedRead, FT_STATUS> readPlanned(FtdiChip& chip, std::optional<ChipFamily> family,
                                                 ReadExtent extent) {
    if (!family) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    const bool probe = extent == ReadExtent::Configuration && readsLowerHalfFirst(*family);
    std::optional<std::vector<std::uint8_t>> raw =
        chip.readEepromWords(probe ? kSmallImageSize : eepromReadSize(*family));
    if (!raw) {
        return FT_STATUS{FT_IO_ERROR};
    }
    std::vector<WordAnswer> answers;
    if (probe) {
        for (const std::size_t word : kWrapProbeWords) {
            const std::optional<std::uint16_t> value = chip.readEepromWord(word);
            if (!value) {
                return FT_STATUS{FT_IO_ERROR};
            }
            answers.push_back(WordAnswer{word, *value});
        }
        if (partOfProbe(*raw, answers) == EepromPart::Larger || namesLargerPart(*family, *raw)) {
            if (!readUpperHalf(chip, *raw, answers)) {
                return FT_STATUS{FT_IO_ERROR};
            }
            answers.clear();
        }
    }
    std::optional<EepromPlan> plan = eepromPlan(family, *raw);
    if (!plan) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    return PlannedRead{std::move(*raw), std::move(*plan), std::move(answers)};
}

// The read's image under the plan's layout, or under its other one where the
// first does not hold up.
std::variant<ChipEeprom, DecodeError> decodePlanned(std::optional<ChipFamily> family,
                                                    const PlannedRead& read) {
    const EepromPlan& plan = read.plan;
    const auto prefix = [&read](std::size_t size) { return prefixOf(read.raw, size); };
    EepromLayout layout = plan.layout;
    std::vector<std::uint8_t> image = prefix(layout.imageSize);
    DecodeResult decoded = decodeEeprom(family, image);
    const DecodeError* firstError = std::get_if<DecodeError>(&decoded);
    if (plan.otherLayout && firstError != nullptr && *firstError == DecodeError::BadChecksum) {
        std::vector<std::uint8_t> other = prefix(plan.otherLayout->imageSize);
        DecodeResult otherDecoded = decodeEeprom(family, other);
        if (std::holds_alternative<EepromContents>(otherDecoded)) {
            layout = *plan.otherLayout;
            image = std::move(other);
            decoded = std::move(otherDecoded);
        }
    }
    if (const DecodeError* error = std::get_if<DecodeError>(&decoded)) {
        return *error;
    }
    return ChipEeprom{
        std::move(image), layout,          prefix(plan.writeSize),
        plan.writable,    writeRule(plan), std::get<EepromContents>(std::move(decoded)),
        plan.part};
}

// A whole image and where a write puts it.
struct ImageOverFootprint {
    std::span<const std::uint8_t> image;
    std::size_t footprintSize = 0; // a multiple of the image's size
    WriteRule rule;
};

// The end of both whole-image writes: nothing when the chip holds the image
// already, the hook with the image it replaces, then the verified write over
// the footprint as read.
FT_STATUS replaceImage(FtdiChip& chip, const std::vector<std::uint8_t>& raw,
                       const ImageOverFootprint& write, std::span<const std::uint8_t> replaced,
                       const BeforeWrite& beforeWrite) {
    const std::vector<std::uint8_t> footprint = prefixOf(raw, write.footprintSize);
    const std::vector<std::uint8_t> replacement = inEachCopy(write.image, footprint.size());
    if (replacement == footprint) {
        return FT_OK;
    }
    if (stopped(beforeWrite, replaced)) {
        return kWriteStopped;
    }
    return writeVerified(chip, Original{footprint, write.rule}, replacement);
}

} // namespace

std::variant<ChipEeprom, FT_STATUS> readChipEeprom(FtdiChip& chip,
                                                   std::optional<ChipFamily> family) {
    std::variant<PlannedRead, FT_STATUS> read =
        readPlanned(chip, family, ReadExtent::Configuration);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    PlannedRead& planned = std::get<PlannedRead>(read);
    std::variant<ChipEeprom, DecodeError> decoded = decodePlanned(family, planned);
    const DecodeError* error = std::get_if<DecodeError>(&decoded);
    // A lower half that fails its checksum may hold a larger part's 128-word
    // image whose upper half matched the probe words: the read goes on as a
    // whole one would.
    if (error != nullptr && *error == DecodeError::BadChecksum && planned.plan.upperProbed) {
        if (!readUpperHalf(chip, planned.raw, planned.probed)) {
            return FT_STATUS{FT_IO_ERROR};
        }
        std::optional<EepromPlan> plan = eepromPlan(family, planned.raw);
        if (!plan) {
            return FT_STATUS{FT_NOT_SUPPORTED};
        }
        planned.plan = std::move(*plan);
        decoded = decodePlanned(family, planned);
    }
    if (const DecodeError* failure = std::get_if<DecodeError>(&decoded)) {
        return statusOf(*failure);
    }
    return std::get<ChipEeprom>(std::move(decoded));
}

FT_STATUS programChipEeprom(FtdiChip& chip, std::optional<ChipFamily> family,
                            const FT_PROGRAM_DATA& record, const BeforeWrite& beforeWrite) {
    std::variant<ChipEeprom, FT_STATUS> read = readChipEeprom(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const ChipEeprom& current = std::get<ChipEeprom>(read);
    if (!current.writable) {
        return FT_NOT_SUPPORTED;
    }
    switch (compareRecord(record, current.contents)) {
    case RecordChange::Strings:
        return FT_INVALID_PARAMETER;
    case RecordChange::OtherFields:
        return FT_NOT_SUPPORTED;
    case RecordChange::None:
        return FT_OK;
    case RecordChange::VendorProduct:
        break;
    }
    if (stopped(beforeWrite, current.image)) {
        return kWriteStopped;
    }
    return writeVerified(chip, Original{current.footprint, current.rule},
                         withVendorProductInEachCopy(current.footprint, current.image.size(),
                                                     current.layout.checksum, record.VendorId,
                                                     record.ProductId));
}

std::variant<FT_STATUS, ImageRefusal> writeChipImage(FtdiChip& chip,
                                                     std::optional<ChipFamily> family,
                                                     std::span<const std::uint8_t> image,
                                                     const BeforeWrite& beforeWrite) {
    // Read as it is, valid or not: a chip that lost its image is what a
    // restore is for.
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family, ReadExtent::Whole);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const std::vector<std::uint8_t>& raw = std::get<PlannedRead>(read).raw;
    const EepromPlan* plan = &std::get<PlannedRead>(read).plan;
    if (!plan->writable) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    const std::vector<std::uint8_t> current = prefixOf(raw, plan->layout.imageSize);
    const ChipImage chipImage{plan->layout, current, plan->kept};
    if (const std::optional<ImageRefusal> refusal = refuseReplacement(image, chipImage)) {
        return *refusal;
    }
    return replaceImage(chip, raw, ImageOverFootprint{image, plan->writeSize, writeRule(*plan)},
                        current, beforeWrite);
}

std::variant<RawChipEeprom, FT_STATUS> readRawChipEeprom(FtdiChip& chip,
                                                         std::optional<ChipFamily> family) {
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family, ReadExtent::Whole);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    PlannedRead& planned = std::get<PlannedRead>(read);
    const EepromImageState state = judgeEeprom(*family, planned.raw);
    return RawChipEeprom{std::move(planned.raw), planned.plan.part, state};
}

std::variant<FT_STATUS, RescueRefusal> rescueChipImage(FtdiChip& chip,
                                                       std::optional<ChipFamily> family,
                                                       std::span<const std::uint8_t> image,
                                                       const BeforeWrite& beforeWrite) {
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family, ReadExtent::Whole);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const PlannedRead& planned = std::get<PlannedRead>(read);
    const std::vector<std::uint8_t>& raw = planned.raw;
    const std::variant<RescueWrite, RescueRefusal> fitted = planRescue(family, raw, image);
    if (const RescueRefusal* refusal = std::get_if<RescueRefusal>(&fitted)) {
        return *refusal;
    }
    const RescueWrite& rescue = std::get<RescueWrite>(fitted);
    // A blank chip's image may be of another size than its read suggests: the
    // copies are the image's.
    WriteRule rule = writeRule(planned.plan);
    rule.copySize = rescue.layout.imageSize;
    rule.kept = rescue.kept;
    // The backup keeps as many words as the image brings, from the broken one.
    return replaceImage(chip, raw, ImageOverFootprint{image, rescue.footprintSize, rule},
                        prefixOf(raw, rescue.layout.imageSize), beforeWrite);
}

} // namespace rarizoz::d2xx

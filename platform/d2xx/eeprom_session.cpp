#include "platform/d2xx/eeprom_session.hpp"

#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/eeprom_record.hpp"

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

enum class Verify { Same, Differs, Unreadable };

Verify compareWithChip(FtdiChip& chip, std::span<const std::uint8_t> expected) {
    const std::optional<std::vector<std::uint8_t>> actual = chip.readEepromWords(expected.size());
    if (!actual) {
        return Verify::Unreadable;
    }
    return std::equal(expected.begin(), expected.end(), actual->begin()) ? Verify::Same
                                                                         : Verify::Differs;
}

// What a write replaces: the footprint it covers and the words it leaves.
struct Original {
    std::span<const std::uint8_t> footprint;
    WordRange kept;
};

// One attempt to leave the chip as it was found; true when it is seen to hold
// the original again. A chip that still holds the original is not written
// again.
bool restore(FtdiChip& chip, const Original& original) {
    if (compareWithChip(chip, original.footprint) == Verify::Same) {
        return true;
    }
    return !chip.writeImage(original.footprint, original.kept) &&
           compareWithChip(chip, original.footprint) == Verify::Same;
}

// After a failed write: the status of the failure when the chip holds the
// original again, else one that says the chip may be left half-written.
FT_STATUS failedWrite(FtdiChip& chip, const Original& original, FT_STATUS status) {
    return restore(chip, original) ? status : FT_STATUS{kNotRestored};
}

// Writes `replacement` over the original's footprint, reads it back, and
// returns to the original after a failure.
FT_STATUS writeVerified(FtdiChip& chip, const Original& original,
                        std::span<const std::uint8_t> replacement) {
    if (const std::optional<WriteFailure> failure = chip.writeImage(replacement, original.kept)) {
        if (*failure == WriteFailure::Refused) {
            return FT_EEPROM_WRITE_FAILED; // nothing was written
        }
        return failedWrite(chip, original, FT_EEPROM_WRITE_FAILED);
    }
    switch (compareWithChip(chip, replacement)) {
    case Verify::Same:
        return FT_OK;
    case Verify::Differs:
        return failedWrite(chip, original, FT_EEPROM_WRITE_FAILED);
    case Verify::Unreadable:
        return failedWrite(chip, original, FT_IO_ERROR);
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
};

// The words the family's EEPROM holds, as read, and what the family table makes
// of them; nothing decoded or checked yet.
std::variant<PlannedRead, FT_STATUS> readPlanned(FtdiChip& chip, std::optional<ChipFamily> family) {
    if (!family) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    std::optional<std::vector<std::uint8_t>> raw = chip.readEepromWords(eepromReadSize(*family));
    if (!raw) {
        return FT_STATUS{FT_IO_ERROR};
    }
    std::optional<EepromPlan> plan = eepromPlan(family, *raw);
    if (!plan) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    return PlannedRead{std::move(*raw), std::move(*plan)};
}

// A whole image and where a write puts it.
struct ImageOverFootprint {
    std::span<const std::uint8_t> image;
    std::size_t footprintSize = 0; // a multiple of the image's size
    WordRange kept;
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
    return writeVerified(chip, Original{footprint, write.kept}, replacement);
}

} // namespace

std::variant<ChipEeprom, FT_STATUS> readChipEeprom(FtdiChip& chip,
                                                   std::optional<ChipFamily> family) {
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const std::vector<std::uint8_t>& raw = std::get<PlannedRead>(read).raw;
    const EepromPlan* plan = &std::get<PlannedRead>(read).plan;
    const auto prefix = [&raw](std::size_t size) { return prefixOf(raw, size); };
    EepromLayout layout = plan->layout;
    std::vector<std::uint8_t> image = prefix(layout.imageSize);
    DecodeResult decoded = decodeEeprom(family, image);
    const DecodeError* firstError = std::get_if<DecodeError>(&decoded);
    if (plan->otherLayout && firstError != nullptr && *firstError == DecodeError::BadChecksum) {
        const std::vector<std::uint8_t> other = prefix(plan->otherLayout->imageSize);
        DecodeResult otherDecoded = decodeEeprom(family, other);
        if (std::holds_alternative<EepromContents>(otherDecoded)) {
            layout = *plan->otherLayout;
            image = other;
            decoded = std::move(otherDecoded);
        }
    }
    if (const DecodeError* error = std::get_if<DecodeError>(&decoded)) {
        return statusOf(*error);
    }
    return ChipEeprom{std::move(image), layout,     prefix(plan->writeSize),
                      plan->writable,   plan->kept, std::get<EepromContents>(std::move(decoded))};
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
    return writeVerified(chip, Original{current.footprint, current.kept},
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
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family);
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
    return replaceImage(chip, raw, ImageOverFootprint{image, plan->writeSize, plan->kept}, current,
                        beforeWrite);
}

std::variant<RawChipEeprom, FT_STATUS> readRawChipEeprom(FtdiChip& chip,
                                                         std::optional<ChipFamily> family) {
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family);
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
    std::variant<PlannedRead, FT_STATUS> read = readPlanned(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const std::vector<std::uint8_t>& raw = std::get<PlannedRead>(read).raw;
    const std::variant<RescueWrite, RescueRefusal> planned = planRescue(family, raw, image);
    if (const RescueRefusal* refusal = std::get_if<RescueRefusal>(&planned)) {
        return *refusal;
    }
    const RescueWrite& rescue = std::get<RescueWrite>(planned);
    // The backup keeps as many words as the image brings, from the broken one.
    return replaceImage(chip, raw, ImageOverFootprint{image, rescue.footprintSize, rescue.kept},
                        prefixOf(raw, rescue.layout.imageSize), beforeWrite);
}

} // namespace rarizoz::d2xx

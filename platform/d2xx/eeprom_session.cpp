#include "eeprom_session.hpp"

#include "eeprom_image.hpp"
#include "eeprom_patch.hpp"
#include "eeprom_record.hpp"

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

// One attempt to leave the chip as it was found; true when it is seen to hold
// the original again. A chip that still holds the original is not written
// again.
bool restore(FtdiChip& chip, std::span<const std::uint8_t> original) {
    if (compareWithChip(chip, original) == Verify::Same) {
        return true;
    }
    return !chip.writeImage(original) && compareWithChip(chip, original) == Verify::Same;
}

// After a failed write: the status of the failure when the chip holds the
// original again, else one that says the chip may be left half-written.
FT_STATUS failedWrite(FtdiChip& chip, std::span<const std::uint8_t> original, FT_STATUS status) {
    return restore(chip, original) ? status : FT_STATUS{kNotRestored};
}

// The EEPROM as read, valid or not: its image and its footprint (see
// ChipEeprom).
struct RawEeprom {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> footprint;
};

std::variant<RawEeprom, FT_STATUS> readRawEeprom(FtdiChip& chip, std::optional<ChipFamily> family) {
    if (!family || *family == ChipFamily::FTX) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    const std::optional<std::vector<std::uint8_t>> raw = chip.readEeprom();
    if (!raw) {
        return FT_STATUS{FT_IO_ERROR};
    }
    const auto prefix = [&raw](std::size_t size) {
        return std::vector<std::uint8_t>(raw->begin(),
                                         raw->begin() + static_cast<std::ptrdiff_t>(size));
    };
    return RawEeprom{prefix(eepromImageSize(family, *raw)), prefix(eepromWriteSize(family, *raw))};
}

// Writes `replacement` over the footprint that held `original`, reads it back,
// and returns to the original after a failure.
FT_STATUS writeVerified(FtdiChip& chip, std::span<const std::uint8_t> original,
                        std::span<const std::uint8_t> replacement) {
    if (const std::optional<WriteFailure> failure = chip.writeImage(replacement)) {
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

} // namespace

std::variant<ChipEeprom, FT_STATUS> readChipEeprom(FtdiChip& chip,
                                                   std::optional<ChipFamily> family) {
    std::variant<RawEeprom, FT_STATUS> read = readRawEeprom(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    RawEeprom& raw = std::get<RawEeprom>(read);
    DecodeResult decoded = decodeEeprom(family, raw.image);
    if (const DecodeError* error = std::get_if<DecodeError>(&decoded)) {
        return statusOf(*error);
    }
    return ChipEeprom{std::move(raw.image), std::move(raw.footprint),
                      std::get<EepromContents>(std::move(decoded))};
}

FT_STATUS programChipEeprom(FtdiChip& chip, std::optional<ChipFamily> family,
                            const FT_PROGRAM_DATA& record, const BeforeWrite& beforeWrite) {
    std::variant<ChipEeprom, FT_STATUS> read = readChipEeprom(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const ChipEeprom& current = std::get<ChipEeprom>(read);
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
    return writeVerified(chip, current.footprint,
                         withVendorProductInEachCopy(current.footprint, current.image.size(),
                                                     record.VendorId, record.ProductId));
}

std::variant<FT_STATUS, ImageRefusal> writeChipImage(FtdiChip& chip,
                                                     std::optional<ChipFamily> family, int channel,
                                                     std::string_view listedSerial,
                                                     std::span<const std::uint8_t> image,
                                                     const BeforeWrite& beforeWrite) {
    std::variant<RawEeprom, FT_STATUS> read = readRawEeprom(chip, family);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const RawEeprom& current = std::get<RawEeprom>(read);
    if (const std::optional<ImageRefusal> refusal =
            refuseReplacement(image, current.image.size(), {*family, channel, listedSerial})) {
        return *refusal;
    }
    const std::vector<std::uint8_t> replacement = inEachCopy(image, current.footprint.size());
    if (replacement == current.footprint) {
        return FT_STATUS{FT_OK};
    }
    if (stopped(beforeWrite, current.image)) {
        return FT_STATUS{kWriteStopped};
    }
    return writeVerified(chip, current.footprint, replacement);
}

} // namespace rarizoz::d2xx

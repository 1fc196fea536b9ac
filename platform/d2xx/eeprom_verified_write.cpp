#include "platform/d2xx/eeprom_verified_write.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/d2xx/eeprom_session.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace rarizoz::d2xx {

namespace {

enum class Verify { Same, Differs, Unreadable };

Verify compareWithChip(FtdiChip& chip, std::span<const std::uint8_t> expected) {
    const std::optional<std::vector<std::uint8_t>> actual = chip.readEepromWords(expected.size());
    if (!actual) {
        return Verify::Unreadable;
    }
    return std::equal(expected.begin(), expected.end(), actual->begin()) ? Verify::Same
                                                                         : Verify::Differs;
}

enum class WriteFailure {
    Refused,        // nothing was written: the start failed
    TransferFailed, // a transfer failed part-way: some words may be written
};

bool sendWords(FtdiChip& chip, const std::vector<WordWrite>& words) {
    return std::all_of(words.begin(), words.end(), [&chip](const WordWrite& w) {
        return chip.writeEepromWord(w.word, w.value);
    });
}

// Sends the plan's words after the write's start; the probe's answer decides
// whether the second step is needed.
std::optional<WriteFailure> send(FtdiChip& chip, const WritePlan& plan) {
    if (plan.empty()) {
        return std::nullopt;
    }
    if (!chip.startWrite()) {
        return WriteFailure::Refused;
    }
    if (!sendWords(chip, plan.first)) {
        return WriteFailure::TransferFailed;
    }
    if (!plan.probe) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> answer = chip.readEepromWord(plan.probe->word);
    if (!answer) {
        return WriteFailure::TransferFailed;
    }
    if (*answer == plan.probe->value) {
        return std::nullopt;
    }
    return sendWords(chip, plan.second) ? std::nullopt
                                        : std::optional{WriteFailure::TransferFailed};
}

// One attempt to leave the chip as it was found; true when it is seen to hold
// the original again. Only the words that differ from the original are sent
// back, by the part's rule: those the chip is seen to hold otherwise, or,
// where it cannot be read, every word the failed write was sending. A lower
// half alone (upperProbed) is all that went out: on a 93C46 its words are the
// upper half's too, and a larger part's upper half was never written.
bool restore(FtdiChip& chip, const Original& original, std::span<const std::uint8_t> attempted) {
    const std::optional<std::vector<std::uint8_t>> actual =
        chip.readEepromWords(original.footprint.size());
    if (actual &&
        std::equal(original.footprint.begin(), original.footprint.end(), actual->begin())) {
        return true;
    }
    const std::span<const std::uint8_t> held =
        actual ? std::span<const std::uint8_t>(*actual) : attempted;
    return !send(chip, planWrite(held, original.footprint, original.rule)) &&
           compareWithChip(chip, original.footprint) == Verify::Same;
}

// After a failed write: the status of the failure when the chip holds the
// original again, else one that says the chip may be left half-written.
FT_STATUS failedWrite(FtdiChip& chip, const Original& original,
                      std::span<const std::uint8_t> attempted, FT_STATUS status) {
    return restore(chip, original, attempted) ? status : FT_STATUS{kNotRestored};
}

// The footprint read back once every word went out.
FT_STATUS verified(FtdiChip& chip, const Original& original,
                   std::span<const std::uint8_t> replacement) {
    switch (compareWithChip(chip, replacement)) {
    case Verify::Same:
        return FT_OK;
    case Verify::Differs:
        return failedWrite(chip, original, replacement, FT_EEPROM_WRITE_FAILED);
    case Verify::Unreadable:
        return failedWrite(chip, original, replacement, FT_IO_ERROR);
    }
    return FT_OTHER_ERROR;
}

// A larger part that held the image twice, its lower copy written: the upper
// copy takes the same words, over the upper half as read.
FT_STATUS writeUpperCopy(FtdiChip& chip, const Original& lower,
                         std::span<const std::uint8_t> replacement) {
    const std::vector<std::uint8_t> footprint =
        inEachCopy(lower.footprint, 2 * lower.footprint.size());
    const std::vector<std::uint8_t> target = inEachCopy(replacement, footprint.size());
    std::vector<std::uint8_t> held = target;
    std::copy(lower.footprint.begin(), lower.footprint.end(),
              held.begin() + static_cast<std::ptrdiff_t>(lower.footprint.size()));
    WriteRule rule = lower.rule;
    rule.upperProbed = false;
    const Original original{footprint, rule};
    if (!sendWords(chip, planWrite(held, target, rule).second)) {
        return failedWrite(chip, original, target, FT_EEPROM_WRITE_FAILED);
    }
    return verified(chip, original, target);
}

// A larger part with an upper half of its own gets its lower half back; where
// that fails, it is a failed write, with one more try. Where the lower half
// reads as the upper one, the part wraps after all, and did not take what was
// sent: a failed write, not a refused part.
FT_STATUS refuseUpperHalf(FtdiChip& chip, const Original& original,
                          std::span<const std::uint8_t> replacement,
                          std::span<const std::uint8_t> upper) {
    const std::optional<std::vector<std::uint8_t>> lower =
        chip.readEepromWords(original.footprint.size());
    const bool larger =
        lower && !std::equal(lower->begin(), lower->end(), upper.begin(), upper.end());
    if (larger && restore(chip, original, replacement)) {
        return FT_NOT_SUPPORTED;
    }
    return failedWrite(chip, original, replacement, FT_EEPROM_WRITE_FAILED);
}

// The lower half went in on a part whose upper half the read only probed: the
// wrap probe, and where it does not tell, the upper half read, say which
// part it is.
FT_STATUS settleUpperHalf(FtdiChip& chip, const Original& original,
                          std::span<const std::uint8_t> replacement) {
    if (const std::optional<WordWrite> probe = wrapProbe(original.footprint, replacement)) {
        const std::optional<std::uint16_t> answer = chip.readEepromWord(probe->word);
        if (!answer) {
            return failedWrite(chip, original, replacement, FT_EEPROM_WRITE_FAILED);
        }
        if (*answer == probe->value) {
            return verified(chip, original, replacement);
        }
    }
    const std::size_t half = original.footprint.size();
    const std::optional<std::vector<std::uint8_t>> upper = chip.readEepromWords(half, half / 2);
    if (!upper) {
        return failedWrite(chip, original, replacement, FT_EEPROM_WRITE_FAILED);
    }
    switch (judgeUpperHalf(original.footprint, replacement, *upper)) {
    case UpperHalf::Wrapped:
        return verified(chip, original, replacement);
    case UpperHalf::SecondCopy:
        return writeUpperCopy(chip, original, replacement);
    case UpperHalf::Other:
        return refuseUpperHalf(chip, original, replacement, *upper);
    }
    return FT_OTHER_ERROR;
}

} // namespace

FT_STATUS writeVerified(FtdiChip& chip, const Original& original,
                        std::span<const std::uint8_t> replacement) {
    const std::size_t size = original.footprint.size();
    if (!isSupportedImageSize(size) || replacement.size() != size ||
        (original.rule.upperProbed && size != kSmallImageSize)) {
        return FT_EEPROM_WRITE_FAILED; // nothing was written
    }
    if (const std::optional<WriteFailure> failure =
            send(chip, planWrite(original.footprint, replacement, original.rule))) {
        if (*failure == WriteFailure::Refused) {
            return FT_EEPROM_WRITE_FAILED; // nothing was written
        }
        return failedWrite(chip, original, replacement, FT_EEPROM_WRITE_FAILED);
    }
    return original.rule.upperProbed ? settleUpperHalf(chip, original, replacement)
                                     : verified(chip, original, replacement);
}

} // namespace rarizoz::d2xx

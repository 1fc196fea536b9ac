#include "platform/d2xx/eeprom_family.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>
#include <array>

namespace rarizoz::d2xx {

namespace {

enum class Write { Changed, Refused };

struct FamilyRow {
    ChipFamily family;
    EepromPart part;
    EepromLayout layout;
    std::optional<EepromLayout> otherLayout;
    Write write;
    WriteWords words;
    WordRange kept;
};

// 64 words with the checksum in the last; 128 likewise; the FT-X's 128 words
// without its user area (words 0x12-0x3F) in the checksum.
constexpr EepromLayout k64Words{kSmallImageSize, ChecksumRule{0x3F}};
constexpr EepromLayout k128Words{kLargeImageSize, ChecksumRule{0x7F}};
constexpr EepromLayout kFtx{kLargeImageSize, ChecksumRule{0x7F, WordRange{0x12, 0x40}}};

constexpr auto kWords64 = EepromPart::Words64;
constexpr auto kLarger = EepromPart::Larger;
constexpr auto kInternal = EepromPart::Internal;
constexpr auto kWritten = Write::Changed;
constexpr auto kRefused = Write::Refused;

// On a Microwire part (93C46, 93C56, 93C66) the chip's write request is the
// part's own write of one word: a write sends only the words that change.
constexpr auto kOwnWords = WriteWords::Changed;
constexpr auto kWhole = WriteWords::All;

// Each rule stands against libftdi1's own builder and decoder on an emulated
// chip of the family; where the two part, the row says so.
constexpr std::array kRows{
    // AM: a 93C46 only. No emulated AM vouches for a write.
    FamilyRow{ChipFamily::AM, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::AM, kLarger, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    // BM and 2232C read the first 64 words of any part by their datasheets;
    // libftdi1 takes a 93C56 or 93C66 for 128, with the strings' offsets in
    // the upper half. Which one a chip follows cannot be told: read either,
    // write neither.
    FamilyRow{ChipFamily::BM, kWords64, k64Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::BM, kLarger, k64Words, k128Words, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2232C, kWords64, k64Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2232C, kLarger, k64Words, k128Words, kRefused, kOwnWords, {}},
    // The FT232R's EEPROM is inside the chip, and no documented rule of it
    // allows a write of some words only: every word goes out, as libftdi1's
    // ftdi_write_eeprom sends them (its ftdi_write_eeprom_location refuses a
    // single word of an FT232R).
    FamilyRow{ChipFamily::FT232R, kInternal, k64Words, std::nullopt, kWritten, kWhole, {}},
    // The H families: 64 words on a 93C46, 128 on a 93C56 or 93C66 (of
    // which a 93C66's words 128-255 are not the chip's configuration).
    FamilyRow{ChipFamily::FT2232H, kWords64, k64Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2232H, kLarger, k128Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232H, kWords64, k64Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232H, kLarger, k128Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT232H, kWords64, k64Words, std::nullopt, kWritten, kOwnWords, {}},
    FamilyRow{ChipFamily::FT232H, kLarger, k128Words, std::nullopt, kWritten, kOwnWords, {}},
    // FT-X: the configuration is the first 128 words of its MTP memory;
    // words 0x40-0x4F hold factory data, which libftdi1 never writes either.
    // Like the FT232R's, that memory has no documented rule for a write of
    // some words only: every other word goes out, as libftdi1 sends them.
    FamilyRow{ChipFamily::FTX, kInternal, kFtx, std::nullopt, kWritten, kWhole, {0x40, 0x50}},
    // The newer families read an external EEPROM, by FTDI's documents (their
    // power-delivery settings share it). No image of one has been seen here:
    // they are read as the H families' parts are, and only an image whose
    // checksum holds under that reading is taken. Written never, until real
    // images show where their own settings lie.
    FamilyRow{ChipFamily::FT2233HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2233HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4233HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4233HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2232HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT2232HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT233HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT233HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT232HP, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT232HP, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232HA, kWords64, k64Words, std::nullopt, kRefused, kOwnWords, {}},
    FamilyRow{ChipFamily::FT4232HA, kLarger, k128Words, std::nullopt, kRefused, kOwnWords, {}},
};

bool hasInternalMemory(ChipFamily family) {
    return family == ChipFamily::FT232R || family == ChipFamily::FTX;
}

EepromPart partOf(ChipFamily family, std::span<const std::uint8_t> raw) {
    if (hasInternalMemory(family)) {
        return EepromPart::Internal;
    }
    if (raw.size() < kRawReadSize) {
        return EepromPart::Words64;
    }
    const auto lower = raw.first(kSmallImageSize);
    const auto upper = raw.subspan(kSmallImageSize, kSmallImageSize);
    return std::equal(lower.begin(), lower.end(), upper.begin()) ? EepromPart::Words64
                                                                 : EepromPart::Larger;
}

const FamilyRow* rowOf(ChipFamily family, EepromPart part) {
    const auto row = std::find_if(kRows.begin(), kRows.end(), [&](const FamilyRow& r) {
        return r.family == family && r.part == part;
    });
    return row == kRows.end() ? nullptr : &*row;
}

} // namespace

std::optional<EepromPlan> eepromPlan(std::optional<ChipFamily> family,
                                     std::span<const std::uint8_t> raw) {
    if (!family) {
        return std::nullopt;
    }
    const EepromPart part = partOf(*family, raw);
    const FamilyRow* row = rowOf(*family, part);
    if (row == nullptr) {
        return std::nullopt;
    }
    EepromPlan plan;
    plan.part = part;
    plan.layout = row->layout;
    plan.otherLayout = row->otherLayout;
    const bool twice = part == EepromPart::Words64 && raw.size() >= kRawReadSize;
    plan.writeSize = twice ? 2 * row->layout.imageSize : row->layout.imageSize;
    plan.writable = row->write == Write::Changed;
    plan.words = row->words;
    plan.kept = row->kept;
    plan.upperProbed = part == EepromPart::Words64 && !twice && readsLowerHalfFirst(*family);
    return plan;
}

std::size_t eepromReadSize(ChipFamily family) {
    return family == ChipFamily::FT232R ? kSmallImageSize : kRawReadSize;
}

bool readsLowerHalfFirst(ChipFamily family) {
    // Not the newer families: no image of theirs has been seen, and they are
    // never written; they are read whole.
    switch (family) {
    case ChipFamily::AM:
    case ChipFamily::BM:
    case ChipFamily::FT2232C:
    case ChipFamily::FT2232H:
    case ChipFamily::FT4232H:
    case ChipFamily::FT232H:
        return true;
    default:
        return false;
    }
}

bool namesLargerPart(ChipFamily family, std::span<const std::uint8_t> lower) {
    std::size_t at = 0;
    switch (family) {
    case ChipFamily::FT2232H:
    case ChipFamily::FT4232H:
        at = 0x18;
        break;
    case ChipFamily::FT232H:
        at = 0x1E;
        break;
    default:
        return false;
    }
    return at < lower.size() && (lower[at] == 0x56 || lower[at] == 0x66);
}

EepromPart partOfProbe(std::span<const std::uint8_t> lower, std::span<const WordAnswer> answers) {
    const std::size_t words = lower.size() / 2;
    const bool wraps =
        words > 0 && std::all_of(answers.begin(), answers.end(), [&](const WordAnswer& a) {
            return a.value == readLe16(lower, 2 * (a.word % words));
        });
    return wraps ? EepromPart::Words64 : EepromPart::Larger;
}

std::vector<EepromLayout> eepromLayouts(ChipFamily family, bool writtenOnly) {
    std::vector<EepromLayout> layouts;
    const auto add = [&layouts](const EepromLayout& layout) {
        if (std::find(layouts.begin(), layouts.end(), layout) == layouts.end()) {
            layouts.push_back(layout);
        }
    };
    for (const FamilyRow& row : kRows) {
        if (row.family != family || (writtenOnly && row.write != Write::Changed)) {
            continue;
        }
        add(row.layout);
        if (row.otherLayout) {
            add(*row.otherLayout);
        }
    }
    std::stable_sort(
        layouts.begin(), layouts.end(),
        [](const EepromLayout& a, const EepromLayout& b) { return a.imageSize < b.imageSize; });
    return layouts;
}

EepromImageState judgeEeprom(ChipFamily family, std::span<const std::uint8_t> raw) {
    const bool allZero =
        std::all_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == 0x00; });
    if (isBlank(raw) || allZero) {
        return EepromImageState::Blank;
    }
    for (const EepromLayout& layout : eepromLayouts(family, false)) {
        if (raw.size() < layout.imageSize) {
            continue;
        }
        if (holdsImage(raw.first(layout.imageSize), layout.checksum)) {
            return EepromImageState::Valid;
        }
    }
    return EepromImageState::Invalid;
}

std::optional<EepromLayout> eepromLayout(ChipFamily family, std::size_t imageSize) {
    for (const FamilyRow& row : kRows) {
        if (row.family != family) {
            continue;
        }
        if (row.layout.imageSize == imageSize) {
            return row.layout;
        }
        if (row.otherLayout && row.otherLayout->imageSize == imageSize) {
            return row.otherLayout;
        }
    }
    return std::nullopt;
}

std::uint16_t defaultProductId(ChipFamily family) {
    switch (family) {
    case ChipFamily::AM:
    case ChipFamily::BM:
    case ChipFamily::FT232R:
        return 0x6001;
    case ChipFamily::FT2232C:
    case ChipFamily::FT2232H:
        return 0x6010;
    case ChipFamily::FT4232H:
        return 0x6011;
    case ChipFamily::FT232H:
        return 0x6014;
    case ChipFamily::FTX:
        return 0x6015;
    // As the kernel's ftdi_sio_ids.h names them.
    case ChipFamily::FT2233HP:
        return 0x6040;
    case ChipFamily::FT4233HP:
        return 0x6041;
    case ChipFamily::FT2232HP:
        return 0x6042;
    case ChipFamily::FT4232HP:
        return 0x6043;
    case ChipFamily::FT233HP:
        return 0x6044;
    case ChipFamily::FT232HP:
        return 0x6045;
    case ChipFamily::FT4232HA:
        return 0x6048;
    }
    return 0x6001;
}

} // namespace rarizoz::d2xx

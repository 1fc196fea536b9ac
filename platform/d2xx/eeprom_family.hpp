// The configuration EEPROM of each FTDI family: the sizes its image comes
// in, how a read tells which one a chip has, the checksum rule of each,
// whether this library writes it and which words a write sends, and the
// Product ID FTDI programs it with. Pure; the one place these rules live.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/families/chip_family.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rarizoz::d2xx {

// The most a read of a chip's EEPROM takes: 128 words. libftdi1's
// ftdi_read_eeprom reads that much whatever the chip.
inline constexpr std::size_t kRawReadSize = 256;

// The memory a chip reads its configuration from, as a read tells it.
enum class EepromPart {
    Internal, // the chip's own: FT232R (64 words), FT-X (MTP memory)
    Words64,  // a 93C46, which answers words 64-127 with words 0-63 (or a
              // larger part that holds the same image twice)
    Larger,   // a 93C56 or 93C66: the two halves of the read differ
};

// Which words of its footprint a write sends.
enum class WriteWords {
    Changed, // only those whose value changes: the part writes each word by itself
    All,     // every word but the kept ones
};

// One way a chip's configuration sits in its EEPROM: the image (from word 0)
// and its checksum.
struct EepromLayout {
    std::size_t imageSize = 0;
    ChecksumRule checksum;

    friend bool operator==(const EepromLayout&, const EepromLayout&) = default;
};

// What a read of a chip of some family holds, and what a write may do to it.
struct EepromPlan {
    EepromPart part = EepromPart::Words64;
    EepromLayout layout;
    // A second reading of the same part, tried when the image does not hold
    // up under the first: where libftdi1 and the family's datasheet read the
    // part differently, the read accepts either.
    std::optional<EepromLayout> otherLayout;
    // What a write covers and a verify compares: the image, or the image
    // twice on a Words64 part (on a 93C46 the upper copy lands on the lower
    // one again; a larger part holding two copies keeps them equal).
    std::size_t writeSize = 0;
    // False: FT_EE_Program refuses with FT_NOT_SUPPORTED before it writes.
    bool writable = false;
    WriteWords words = WriteWords::All;
    // Words a write leaves as the chip has them (the FT-X's factory data).
    WordRange kept;
    // A Words64 part of which the read took the lower half and only the probe
    // words of the upper one (readsLowerHalfFirst): a 93C46 as far as those
    // tell. writeSize is then the one copy read; a write learns after it
    // whether the part wraps or holds an upper half of its own.
    bool upperProbed = false;
};

// The plan for a raw read (kRawReadSize bytes; a shorter one counts as a
// Words64 part, with its upper half probed where the family reads the lower
// half first), or nothing for an unknown family.
std::optional<EepromPlan> eepromPlan(std::optional<ChipFamily> family,
                                     std::span<const std::uint8_t> raw);

// How many bytes, from word 0, a whole read of a chip of that family takes:
// all the FT232R's internal EEPROM holds (64 words); else kRawReadSize, which
// holds the FT-X's configuration and the largest image of an external part,
// and lets a 93C46 (which answers words 64-127 with words 0-63) be told from
// a larger part.
std::size_t eepromReadSize(ChipFamily family);

// A read of the configuration of these families takes the lower 64 words,
// then the upper half's first and last word (kWrapProbeWords), which a 93C46
// answers with words 0 and 63; it reads the rest of the upper half only when
// they answer otherwise, when the lower half names a larger part
// (namesLargerPart), or when it fails its checksum. The AM, BM and FT2232C
// take their configuration from the first 64 words of any part. The H
// families take a 93C46's 64 words and a larger part's 128: a 128-word image
// nearly always shows in the probe words already (its word 127 is its
// checksum), and where it does not, its lower half nearly always names its
// part or fails the check of 64. One that passes all three is learnt when a
// change goes in, as on the BM (programChipEeprom).
bool readsLowerHalfFirst(ChipFamily family);
inline constexpr std::array<std::size_t, 2> kWrapProbeWords{0x40, 0x7F};

// One word as the chip answered it.
struct WordAnswer {
    std::size_t word = 0;
    std::uint16_t value = 0;

    friend bool operator==(const WordAnswer&, const WordAnswer&) = default;
};

// Whether the lower half of an H family's image names a 93C56 or 93C66 in
// its EEPROM-type byte (0x56 or 0x66; 0x18 on the FT2232H and FT4232H, 0x1E
// on the FT232H): the image says it goes on in the upper half, which a read
// then takes whatever the probe words answered. One that names a 93C46, or
// nothing, is probed all the same: the byte is what the image claims, not
// what the part is. False for every other family.
bool namesLargerPart(ChipFamily family, std::span<const std::uint8_t> lower);

// What the lower half (kSmallImageSize bytes) and the answers to the probe
// words tell: Words64 when each answer is the lower word its address wraps
// onto, as a 93C46 gives it (or a larger part whose upper half happens to
// match there), else Larger.
EepromPart partOfProbe(std::span<const std::uint8_t> lower, std::span<const WordAnswer> answers);

// The layout of an image of that size for that family, either reading, or
// nothing when the family's EEPROM never comes in that size.
std::optional<EepromLayout> eepromLayout(ChipFamily family, std::size_t imageSize);

// Every layout the family's EEPROM comes in, either reading, smallest first;
// only those of the parts this library writes when `writtenOnly`.
std::vector<EepromLayout> eepromLayouts(ChipFamily family, bool writtenOnly);

// What a chip's EEPROM holds, as one read of it shows.
enum class EepromImageState {
    Valid,   // an image under one of the family's layouts: not blank, its checksum holds
    Blank,   // every byte read is 0xFF (erased), or every one is 0x00
    Invalid, // the checksum fails under every layout of the family
};

// The judgement on a raw read (eepromReadSize bytes) of a chip of that family.
// A blank read tells nothing of the part's size: a blank 93C56 answers like a
// 93C46, with two equal halves.
EepromImageState judgeEeprom(ChipFamily family, std::span<const std::uint8_t> raw);

// The Product ID a chip of that family leaves FTDI with, beside FTDI's vendor
// ID 0x0403 (kFtdiVendorId).
std::uint16_t defaultProductId(ChipFamily family);

} // namespace rarizoz::d2xx

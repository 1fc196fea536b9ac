// The words a write sends to bring a chip's EEPROM from what it holds to what
// it is to hold, by the family's rule. Pure.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rarizoz::d2xx {

// How the footprint of a write takes its words (see EepromPlan).
struct WriteRule {
    WriteWords words = WriteWords::All;
    // Bytes of one copy of the image: a footprint of twice that holds it twice.
    std::size_t copySize = 0;
    WordRange kept; // words of the footprint no write sends
    // The footprint is the lower half of a part whose upper half the read only
    // probed (EepromPlan::upperProbed): see wrapProbe and judgeUpperHalf.
    bool upperProbed = false;

    friend bool operator==(const WriteRule&, const WriteRule&) = default;
};

WriteRule writeRule(const EepromPlan& plan);

struct WordWrite {
    std::size_t word = 0;
    std::uint16_t value = 0;

    friend bool operator==(const WordWrite&, const WordWrite&) = default;
};

// A write in one or two steps, each in rising addresses. Where a footprint
// holding two copies is written word by word, the first step is the lower
// copy's changed words, and the second, the upper copy's, follows only when
// the probe (the upper copy's first changed word, read back after the first
// step) does not answer its new value yet: a 93C46 answers it, as its
// address wraps onto the lower copy just written; a larger part that holds
// two copies still answers the old one.
struct WritePlan {
    std::vector<WordWrite> first;
    std::vector<WordWrite> second;
    std::optional<WordWrite> probe; // the word to read back and its new value

    bool empty() const { return first.empty() && second.empty(); }

    friend bool operator==(const WritePlan&, const WritePlan&) = default;
};

// The words of `target` that a write over `current` sends. Precondition: both
// the same size, an even number of bytes.
WritePlan planWrite(std::span<const std::uint8_t> current, std::span<const std::uint8_t> target,
                    const WriteRule& rule);

// Where the read only probed the upper half, a write first sends the lower
// half's changed words; then this word, read back, tells a 93C46 by its new
// value: one of the probe words (kWrapProbeWords) whose lower twin the write
// changes. A larger part still answers the value the read saw there, as
// nothing wrote it. Nothing when the write changes neither twin: then only
// the whole upper half tells. Precondition: current and target are the lower
// half (kSmallImageSize bytes).
std::optional<WordWrite> wrapProbe(std::span<const std::uint8_t> current,
                                   std::span<const std::uint8_t> target);

// What the upper half of such a part, read once its lower half went from
// `before` to `after`, shows.
enum class UpperHalf {
    Wrapped,    // the lower half as now written: a 93C46 (or an upper half that
                // held the new image already, which the write leaves as it is)
    SecondCopy, // the lower half as it was: a larger part holding the image
                // twice, whose upper copy takes the same words next
    Other,      // a larger part with an upper half of its own, which this
                // library does not write; or a lower half that did not take
                // what was sent
};

UpperHalf judgeUpperHalf(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                         std::span<const std::uint8_t> upper);

} // namespace rarizoz::d2xx

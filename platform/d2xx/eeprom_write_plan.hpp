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

} // namespace rarizoz::d2xx

#include "platform/d2xx/eeprom_write_plan.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

WriteRule writeRule(const EepromPlan& plan) {
    return WriteRule{plan.words, plan.layout.imageSize, plan.kept, plan.upperProbed};
}

WritePlan planWrite(std::span<const std::uint8_t> current, std::span<const std::uint8_t> target,
                    const WriteRule& rule) {
    WritePlan plan;
    const std::size_t words = std::min(current.size(), target.size()) / 2;
    const bool changedOnly = rule.words == WriteWords::Changed;
    // Word by word, the upper copy's words wait for the probe.
    const std::size_t footprintSize = 2 * words;
    const bool twoCopies = changedOnly && rule.copySize > 0 && footprintSize == 2 * rule.copySize;
    const std::size_t upperCopy = twoCopies ? rule.copySize / 2 : words;
    for (std::size_t word = 0; word < words; ++word) {
        const std::uint16_t value = readLe16(target, 2 * word);
        if (rule.kept.contains(word) || (changedOnly && value == readLe16(current, 2 * word))) {
            continue;
        }
        (word < upperCopy ? plan.first : plan.second).push_back(WordWrite{word, value});
    }
    if (!plan.second.empty()) {
        plan.probe = plan.second.front();
    }
    return plan;
}

std::optional<WordWrite> wrapProbe(std::span<const std::uint8_t> current,
                                   std::span<const std::uint8_t> target) {
    const std::size_t words = std::min(current.size(), target.size()) / 2;
    if (words == 0) {
        return std::nullopt;
    }
    for (const std::size_t word : kWrapProbeWords) {
        const std::size_t twin = 2 * (word % words);
        const std::uint16_t value = readLe16(target, twin);
        if (value != readLe16(current, twin)) {
            return WordWrite{word, value};
        }
    }
    return std::nullopt;
}

UpperHalf judgeUpperHalf(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                         std::span<const std::uint8_t> upper) {
    const auto same = [upper](std::span<const std::uint8_t> half) {
        return std::equal(half.begin(), half.end(), upper.begin(), upper.end());
    };
    if (same(after)) {
        return UpperHalf::Wrapped;
    }
    return same(before) ? UpperHalf::SecondCopy : UpperHalf::Other;
}

} // namespace rarizoz::d2xx

// What the FT232BM, FT2232C, AM and the H families learn of their part's upper half: from
// the probe words a read takes after the lower half, from what an H image's lower half
// names, and, when a change goes in, from the word read back after the lower half and from
// the upper half read then. Each part answers as a real one: a 93C46's addresses wrap onto
// its 64 words, a larger part answers its own.
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/d2xx/little_endian.hpp"
#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::d2xx {

void PrintTo(UpperHalf upper, std::ostream* os) {
    switch (upper) {
    case UpperHalf::Wrapped:
        *os << "Wrapped";
        return;
    case UpperHalf::SecondCopy:
        *os << "SecondCopy";
        return;
    case UpperHalf::Other:
        *os << "Other";
        return;
    }
}

namespace {

using test::Bytes;

constexpr std::size_t kHalf = kSmallImageSize;

Bytes image() {
    return test::ImageBuilder(kHalf).ids(0x1209, 0x0002).strings("M", "D", "S").sealed();
}

Bytes ftdiPair(const Bytes& lower) {
    return withVendorProduct(lower, ChecksumRule{0x3F}, 0x0403, 0x6001);
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes withWord(Bytes bytes, std::size_t word, std::uint16_t value) {
    writeLe16(bytes, 2 * word, value);
    return bytes;
}

// A part as the chip reads it: its memory, whose address lines beyond its size are not
// decoded.
class Part {
public:
    explicit Part(Bytes memory) : memory_(std::move(memory)) {}

    std::uint16_t answer(std::size_t word) const {
        return readLe16(memory_, 2 * (word % (memory_.size() / 2)));
    }
    Bytes words(std::size_t from, std::size_t count) const {
        Bytes out(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            writeLe16(out, 2 * i, answer(from + i));
        }
        return out;
    }
    void write(const Bytes& lower) {
        for (std::size_t word = 0; word < lower.size() / 2; ++word) {
            writeLe16(memory_, 2 * (word % (memory_.size() / 2)), readLe16(lower, 2 * word));
        }
    }

private:
    Bytes memory_;
};

// What the write learns once the lower half went in: the probe word answered its new
// value, or the upper half read then showed one of UpperHalf.
struct WriteSeen {
    bool probeAnswered = false;
    std::optional<UpperHalf> upper;

    friend bool operator==(const WriteSeen&, const WriteSeen&) = default;
};

void PrintTo(const WriteSeen& seen, std::ostream* os) {
    if (seen.probeAnswered) {
        *os << "the probe answered";
    } else if (seen.upper) {
        *os << "the upper half: ";
        PrintTo(*seen.upper, os);
    }
}

constexpr WriteSeen kProbeAnswered{true, std::nullopt};
constexpr WriteSeen upperHalf(UpperHalf upper) {
    return WriteSeen{false, upper};
}

struct PartCase {
    const char* name;
    Bytes memory;
    std::function<Bytes(const Bytes&)> change; // the lower half a write is to leave
    EepromPart readAs;
    std::optional<WriteSeen> write; // nothing: a larger part is read whole, and not written
};

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

class PartOfTheProbe : public testing::TestWithParam<PartCase> {
protected:
    std::vector<WordAnswer> answers(const Part& part) const {
        std::vector<WordAnswer> out;
        for (const std::size_t word : kWrapProbeWords) {
            out.push_back(WordAnswer{word, part.answer(word)});
        }
        return out;
    }
};

Bytes erased(std::size_t size) {
    return Bytes(size, 0xFF);
}

Bytes otherUpperHalf() {
    Bytes upper(kHalf);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        upper[i] = static_cast<std::uint8_t>(i * 5 + 3);
    }
    return upper;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartOfTheProbe,
    testing::Values(
        PartCase{"A93C46Wraps", image(), ftdiPair, EepromPart::Words64, kProbeAnswered},
        PartCase{"A93C56WithAnErasedUpperHalf", joined({image(), erased(kHalf)}), ftdiPair,
                 EepromPart::Larger, std::nullopt},
        PartCase{"A93C56WithAZeroedUpperHalf", joined({image(), Bytes(kHalf, 0x00)}), ftdiPair,
                 EepromPart::Larger, std::nullopt},
        PartCase{"A93C56WithAnUpperHalfOfItsOwn", joined({image(), otherUpperHalf()}), ftdiPair,
                 EepromPart::Larger, std::nullopt},
        PartCase{"A93C56HoldingTwoEqualCopies", joined({image(), image()}), ftdiPair,
                 EepromPart::Words64, upperHalf(UpperHalf::SecondCopy)},
        PartCase{"A93C66HoldingTwoCopiesAndMore",
                 joined({image(), image(), otherUpperHalf(), erased(kHalf)}), ftdiPair,
                 EepromPart::Words64, upperHalf(UpperHalf::SecondCopy)},
        // The upper half matches where the probe looks, and differs in one word between.
        PartCase{"A93C56WhoseProbeWordsMatchAndAnotherWordDiffers",
                 joined({image(), withWord(image(), 0x20, 0xBEEF)}), ftdiPair, EepromPart::Words64,
                 upperHalf(UpperHalf::Other)},
        // A read cannot tell a blank part's size; the write of an image into it can.
        PartCase{"ABlank93C46", erased(kHalf), [](const Bytes&) { return image(); },
                 EepromPart::Words64, kProbeAnswered},
        PartCase{"ABlank93C56", erased(2 * kHalf), [](const Bytes&) { return image(); },
                 EepromPart::Words64, upperHalf(UpperHalf::SecondCopy)},
        PartCase{"AnAllZero93C46", Bytes(kHalf, 0x00), [](const Bytes&) { return image(); },
                 EepromPart::Words64, kProbeAnswered},
        PartCase{"AnAllZero93C56", Bytes(2 * kHalf, 0x00), [](const Bytes&) { return image(); },
                 EepromPart::Words64, upperHalf(UpperHalf::SecondCopy)},
        // A write that changes neither twin of a probe word: only the upper half tells.
        PartCase{"A93C46WrittenBesideTheProbeWords", image(),
                 [](const Bytes& lower) { return withWord(lower, 0x20, 0xBEEF); },
                 EepromPart::Words64, upperHalf(UpperHalf::Wrapped)},
        PartCase{"A93C56WrittenBesideTheProbeWords", joined({image(), image()}),
                 [](const Bytes& lower) { return withWord(lower, 0x20, 0xBEEF); },
                 EepromPart::Words64, upperHalf(UpperHalf::SecondCopy)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PartOfTheProbe, TellsTheReadAndThenTheWrite) {
    const PartCase& c = GetParam();
    Part part(c.memory);
    const Bytes lower = part.words(0, kHalf / 2);
    ASSERT_EQ(partOfProbe(lower, answers(part)), c.readAs);
    if (!c.write) {
        return;
    }
    const Bytes target = c.change(lower);
    part.write(target);
    WriteSeen seen;
    if (const std::optional<WordWrite> probe = wrapProbe(lower, target)) {
        seen.probeAnswered = part.answer(probe->word) == probe->value;
    }
    if (!seen.probeAnswered) {
        seen.upper = judgeUpperHalf(lower, target, part.words(kHalf / 2, kHalf / 2));
    }
    EXPECT_EQ(seen, *c.write);
}

// A VID/PID change leaves word 0 as it is; the checksum word changes, and its upper twin,
// the last word the read probed, is the one a larger part still answers as the read saw it.
TEST(WrapProbe, OfAVidPidChangeIsTheUpperCopysChecksumWord) {
    const Bytes lower = image();
    const Bytes target = ftdiPair(lower);
    const std::optional<WordWrite> probe = wrapProbe(lower, target);
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, (WordWrite{0x7F, readLe16(target, 0x7E)}));

    const Bytes newFirstWord = withWord(lower, 0, 0x0808);
    EXPECT_EQ(wrapProbe(lower, newFirstWord), (WordWrite{0x40, 0x0808}));
    EXPECT_FALSE(wrapProbe(lower, withWord(lower, 0x20, 0xBEEF)));
    EXPECT_FALSE(wrapProbe(lower, lower));
}

// The lower half as it was, or as now written, is what the upper half is measured by;
// one word apart from both is a half of the part's own.
TEST(JudgeUpperHalf, ComparesEveryWord) {
    const Bytes before = image();
    const Bytes after = ftdiPair(before);
    EXPECT_EQ(judgeUpperHalf(before, after, after), UpperHalf::Wrapped);
    EXPECT_EQ(judgeUpperHalf(before, after, before), UpperHalf::SecondCopy);
    EXPECT_EQ(judgeUpperHalf(before, after, withWord(before, 0x3E, 0x0001)), UpperHalf::Other);
    EXPECT_EQ(judgeUpperHalf(before, after, withWord(after, 0x01, 0x1209)), UpperHalf::Other);
    EXPECT_EQ(judgeUpperHalf(before, after, Bytes(kHalf - 2, 0x00)), UpperHalf::Other)
        << "an upper half read short";
}

struct NamedPartCase {
    const char* name;
    ChipFamily family;
    std::size_t at;
    std::uint8_t value;
    bool larger;
};

void PrintTo(const NamedPartCase& c, std::ostream* os) {
    *os << c.name;
}

class NamesLargerPart : public testing::TestWithParam<NamedPartCase> {};

// An H image names its part in one byte; only a 93C56 or 93C66 there sends the read on
// into the upper half. The other families' images are not read for it.
INSTANTIATE_TEST_SUITE_P(
    Images, NamesLargerPart,
    testing::Values(NamedPartCase{"Ft2232hOnA93C56", ChipFamily::FT2232H, 0x18, 0x56, true},
                    NamedPartCase{"Ft4232hOnA93C66", ChipFamily::FT4232H, 0x18, 0x66, true},
                    NamedPartCase{"Ft232hOnA93C56", ChipFamily::FT232H, 0x1E, 0x56, true},
                    NamedPartCase{"Ft2232hOnA93C46", ChipFamily::FT2232H, 0x18, 0x46, false},
                    NamedPartCase{"Ft232hNamingNone", ChipFamily::FT232H, 0x1E, 0x00, false},
                    NamedPartCase{"Ft232hByteOfTheFt2232h", ChipFamily::FT232H, 0x18, 0x56, false},
                    NamedPartCase{"Ft2232hByteOfTheFt232h", ChipFamily::FT2232H, 0x1E, 0x56, false},
                    NamedPartCase{"BmAtTheH", ChipFamily::BM, 0x18, 0x56, false},
                    NamedPartCase{"Ft2232cAtItsOwn", ChipFamily::FT2232C, 0x14, 0x56, false},
                    NamedPartCase{"Ft2233hpIsReadWhole", ChipFamily::FT2233HP, 0x18, 0x56, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(NamesLargerPart, OnlyWhereTheFamilysImageSaysSo) {
    const NamedPartCase& c = GetParam();
    Bytes lower = image();
    lower[c.at] = c.value;
    EXPECT_EQ(namesLargerPart(c.family, lower), c.larger);
    if (c.larger) {
        EXPECT_FALSE(namesLargerPart(c.family, Bytes(c.at, c.value))) << "a half read short";
    }
}

} // namespace
} // namespace rarizoz::d2xx

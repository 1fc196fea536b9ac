#include "platform/d2xx/eeprom_write_plan.hpp"

#include "platform/d2xx/eeprom_patch.hpp"
#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rarizoz::d2xx {

// Found by argument-dependent lookup, so in the type's own namespace.
void PrintTo(const WordWrite& w, std::ostream* os) {
    *os << "word " << w.word << " = 0x" << std::hex << w.value << std::dec;
}

namespace {

using test::Bytes;

Bytes image(std::size_t size) {
    return test::ImageBuilder(size).ids(0x1209, 0x0002).strings("M", "D", "S").sealed();
}

Bytes twice(const Bytes& half) {
    Bytes both = half;
    both.insert(both.end(), half.begin(), half.end());
    return both;
}

// The words `target` holds at those addresses, as the plan sends them.
std::vector<WordWrite> wordsOf(const Bytes& target, std::initializer_list<std::size_t> words) {
    std::vector<WordWrite> out;
    for (const std::size_t w : words) {
        out.push_back(
            WordWrite{w, static_cast<std::uint16_t>(target[2 * w] | target[2 * w + 1] << 8)});
    }
    return out;
}

std::vector<WordWrite> everyWord(const Bytes& target, WordRange kept = {}) {
    std::vector<WordWrite> out;
    for (std::size_t w = 0; w < target.size() / 2; ++w) {
        if (!kept.contains(w)) {
            out.push_back(wordsOf(target, {w}).front());
        }
    }
    return out;
}

constexpr WriteRule kOneCopyOf128{WriteWords::Changed, 256, {}};
constexpr WriteRule kTwoCopiesOf64{WriteWords::Changed, 128, {}};

TEST(WritePlan, AChangeOnAMicrowirePartSendsTheVidPidAndChecksumWords) {
    const Bytes before = image(256);
    const Bytes after = withVendorProduct(before, ChecksumRule{0x7F}, 0x0403, 0x6001);
    const WritePlan plan = planWrite(before, after, kOneCopyOf128);
    EXPECT_EQ(plan.first, wordsOf(after, {1, 2, 0x7F}));
    EXPECT_TRUE(plan.second.empty());
    EXPECT_FALSE(plan.probe);
}

// The upper copy waits for the probe: its first changed word, with its new value.
TEST(WritePlan, TwoCopiesAreWrittenLowerFirstAndTheUpperOnlyAfterTheProbe) {
    const Bytes before = twice(image(128));
    const Bytes after =
        withVendorProductInEachCopy(before, 128, ChecksumRule{0x3F}, 0x0403, 0x6001);
    const WritePlan plan = planWrite(before, after, kTwoCopiesOf64);
    EXPECT_EQ(plan.first, wordsOf(after, {1, 2, 0x3F}));
    EXPECT_EQ(plan.second, wordsOf(after, {65, 66, 0x7F}));
    ASSERT_TRUE(plan.probe);
    EXPECT_EQ(*plan.probe, (WordWrite{65, 0x0403}));
}

// Putting back a write that reached only part of the upper copy: the lower copy is as
// intended already, so only the upper copy's words that differ are sent, after the probe.
TEST(WritePlan, AnUpperCopyThatAloneDiffersIsProbedAndWritten) {
    const Bytes original = twice(image(128));
    Bytes held = original;
    held[130] = 0x03; // the upper copy's VID word alone was written
    held[131] = 0x04;
    const WritePlan plan = planWrite(held, original, kTwoCopiesOf64);
    EXPECT_TRUE(plan.first.empty());
    EXPECT_EQ(plan.second, wordsOf(original, {65}));
    ASSERT_TRUE(plan.probe);
    EXPECT_EQ(plan.probe->word, 65u);
}

TEST(WritePlan, NothingThatDiffersSendsNothing) {
    const Bytes same = twice(image(128));
    EXPECT_TRUE(planWrite(same, same, kTwoCopiesOf64).empty());
    EXPECT_FALSE(planWrite(same, same, kTwoCopiesOf64).probe);
}

// An FT232R's and an FT-X's memory take every word, whether it changes or not.
TEST(WritePlan, AWholeImagePartTakesEveryWordButTheKeptOnes) {
    const Bytes before = image(128);
    const Bytes after = withVendorProduct(before, ChecksumRule{0x3F}, 0x0403, 0x6001);
    const WritePlan whole = planWrite(before, after, WriteRule{WriteWords::All, 128, {}});
    EXPECT_EQ(whole.first, everyWord(after));
    EXPECT_FALSE(whole.probe);

    const WordRange factory{0x40, 0x50};
    const Bytes ftx = image(256);
    const WritePlan kept = planWrite(ftx, ftx, WriteRule{WriteWords::All, 256, factory});
    EXPECT_EQ(kept.first, everyWord(ftx, factory));
    EXPECT_EQ(kept.first.size(), 112u);
}

TEST(WritePlan, AKeptWordIsNeverSentEvenWhenItDiffers) {
    const Bytes before = image(256);
    Bytes after = before;
    after[0x82] ^= 0xFF; // word 0x41
    after[0x10] ^= 0x01; // word 8
    const WritePlan plan =
        planWrite(before, after, WriteRule{WriteWords::Changed, 256, {0x40, 0x50}});
    EXPECT_EQ(plan.first, wordsOf(after, {8}));
}

struct RuleCase {
    const char* name;
    ChipFamily family;
    Bytes raw;
    WriteRule rule;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes distinctHalves() {
    Bytes raw = twice(image(128));
    raw[200] ^= 0x55;
    return raw;
}

class FamilyWriteRule : public testing::TestWithParam<RuleCase> {};

// The family table says which parts take single words: the Microwire parts do, the
// FT232R's and the FT-X's own memories are written whole.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyWriteRule,
    testing::Values(
        RuleCase{"Ft232r", ChipFamily::FT232R, distinctHalves(), {WriteWords::All, 128, {}}},
        RuleCase{"BmOn93C46", ChipFamily::BM, twice(image(128)), {WriteWords::Changed, 128, {}}},
        RuleCase{"Ft2232cOn93C46",
                 ChipFamily::FT2232C,
                 twice(image(128)),
                 {WriteWords::Changed, 128, {}}},
        RuleCase{"Ft2232hOn93C46",
                 ChipFamily::FT2232H,
                 twice(image(128)),
                 {WriteWords::Changed, 128, {}}},
        RuleCase{"Ft2232hOnALargerPart",
                 ChipFamily::FT2232H,
                 distinctHalves(),
                 {WriteWords::Changed, 256, {}}},
        RuleCase{"Ft4232hOnALargerPart",
                 ChipFamily::FT4232H,
                 distinctHalves(),
                 {WriteWords::Changed, 256, {}}},
        RuleCase{"Ft232hOnALargerPart",
                 ChipFamily::FT232H,
                 distinctHalves(),
                 {WriteWords::Changed, 256, {}}},
        RuleCase{"Ftx", ChipFamily::FTX, distinctHalves(), {WriteWords::All, 256, {0x40, 0x50}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FamilyWriteRule, ComesFromTheFamilyTable) {
    const std::optional<EepromPlan> plan = eepromPlan(GetParam().family, GetParam().raw);
    ASSERT_TRUE(plan);
    EXPECT_EQ(writeRule(*plan), GetParam().rule);
}

} // namespace
} // namespace rarizoz::d2xx

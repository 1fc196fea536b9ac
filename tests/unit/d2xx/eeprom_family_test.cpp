#include "platform/d2xx/eeprom_family.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;

const EepromLayout k64Words{128, ChecksumRule{0x3F}};
const EepromLayout k128Words{256, ChecksumRule{0x7F}};
const EepromLayout kFtx{256, ChecksumRule{0x7F, WordRange{0x12, 0x40}}};

Bytes image128() {
    return test::ImageBuilder(128).ids(0x1209, 0x0002).strings("M", "D", "S").sealed();
}

Bytes twice(const Bytes& half) {
    Bytes raw = half;
    raw.insert(raw.end(), half.begin(), half.end());
    return raw;
}

Bytes distinctHalves() {
    Bytes raw = twice(image128());
    raw[200] ^= 0x55;
    return raw;
}

struct PlanCase {
    const char* name;
    std::optional<ChipFamily> family;
    Bytes raw;
    std::optional<EepromPart> part; // nothing: no plan
    EepromLayout layout;
    std::optional<EepromLayout> otherLayout;
    std::size_t writeSize;
    bool writable;
    WordRange kept;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class EepromPlanTest : public testing::TestWithParam<PlanCase> {};

// What a read tells of each family's EEPROM, and what a write may do.
INSTANTIATE_TEST_SUITE_P(Families, EepromPlanTest,
                         testing::Values(PlanCase{"Ft232rIsAlways64Words",
                                                  ChipFamily::FT232R,
                                                  distinctHalves(),
                                                  EepromPart::Internal,
                                                  k64Words,
                                                  std::nullopt,
                                                  128,
                                                  true,
                                                  {}},
                                         PlanCase{"EqualHalvesAreOneImageWrittenTwice",
                                                  ChipFamily::BM,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"BlankRead",
                                                  ChipFamily::FT2232H,
                                                  Bytes(256, 0xFF),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"ShortRead",
                                                  ChipFamily::BM,
                                                  Bytes(100, 0),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  128,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft2232cOn93C46",
                                                  ChipFamily::FT2232C,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"BmOnALargerPartIsReadEitherWayAndNotWritten",
                                                  ChipFamily::BM,
                                                  distinctHalves(),
                                                  EepromPart::Larger,
                                                  k64Words,
                                                  k128Words,
                                                  128,
                                                  false,
                                                  {}},
                                         PlanCase{
                                             "Ft2232cOnALargerPartIsReadEitherWayAndNotWritten",
                                             ChipFamily::FT2232C,
                                             distinctHalves(),
                                             EepromPart::Larger,
                                             k64Words,
                                             k128Words,
                                             128,
                                             false,
                                             {}},
                                         PlanCase{"AmIsNotWritten",
                                                  ChipFamily::AM,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  false,
                                                  {}},
                                         PlanCase{"AmOnALargerPart",
                                                  ChipFamily::AM,
                                                  distinctHalves(),
                                                  EepromPart::Larger,
                                                  k64Words,
                                                  std::nullopt,
                                                  128,
                                                  false,
                                                  {}},
                                         PlanCase{"Ft2232hOn93C46",
                                                  ChipFamily::FT2232H,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft2232hOnALargerPart",
                                                  ChipFamily::FT2232H,
                                                  distinctHalves(),
                                                  EepromPart::Larger,
                                                  k128Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft4232hOn93C46",
                                                  ChipFamily::FT4232H,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft4232hOnALargerPart",
                                                  ChipFamily::FT4232H,
                                                  distinctHalves(),
                                                  EepromPart::Larger,
                                                  k128Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft232hOn93C46",
                                                  ChipFamily::FT232H,
                                                  twice(image128()),
                                                  EepromPart::Words64,
                                                  k64Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"Ft232hOnALargerPart",
                                                  ChipFamily::FT232H,
                                                  distinctHalves(),
                                                  EepromPart::Larger,
                                                  k128Words,
                                                  std::nullopt,
                                                  256,
                                                  true,
                                                  {}},
                                         PlanCase{"FtxKeepsItsFactoryWords", ChipFamily::FTX,
                                                  distinctHalves(), EepromPart::Internal, kFtx,
                                                  std::nullopt, 256, true, WordRange{0x40, 0x50}},
                                         PlanCase{"FtxHasNoPartToTell", ChipFamily::FTX,
                                                  twice(image128()), EepromPart::Internal, kFtx,
                                                  std::nullopt, 256, true, WordRange{0x40, 0x50}},
                                         PlanCase{"UnknownFamily",
                                                  std::nullopt,
                                                  twice(image128()),
                                                  std::nullopt,
                                                  {},
                                                  std::nullopt,
                                                  0,
                                                  false,
                                                  {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EepromPlanTest, TellsThePartItsLayoutAndWhatAWriteDoes) {
    const PlanCase& c = GetParam();
    const std::optional<EepromPlan> plan = eepromPlan(c.family, c.raw);
    ASSERT_EQ(plan.has_value(), c.part.has_value());
    if (!plan) {
        return;
    }
    EXPECT_EQ(plan->part, *c.part);
    EXPECT_EQ(plan->layout, c.layout);
    EXPECT_EQ(plan->otherLayout, c.otherLayout);
    EXPECT_EQ(plan->writeSize, c.writeSize);
    EXPECT_EQ(plan->writable, c.writable);
    EXPECT_EQ(plan->kept, c.kept);
}

struct ProbedReadCase {
    const char* name;
    ChipFamily family;
    Bytes raw;
    bool upperProbed;
    std::size_t writeSize;
};

void PrintTo(const ProbedReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbedReadTest : public testing::TestWithParam<ProbedReadCase> {};

// The AM, BM, FT2232C and the H families read the lower half first: a read of it alone is
// a 93C46 as far as the probe words tell, its one copy what a write covers. A read that
// took the upper half too knows its part from the read: the H families' larger part is
// written over its 128 words. The newer families and the chips with their own memory are
// read whole.
INSTANTIATE_TEST_SUITE_P(
    Reads, ProbedReadTest,
    testing::Values(
        ProbedReadCase{"BmLowerHalf", ChipFamily::BM, image128(), true, 128},
        ProbedReadCase{"Ft2232cLowerHalf", ChipFamily::FT2232C, image128(), true, 128},
        ProbedReadCase{"AmLowerHalf", ChipFamily::AM, image128(), true, 128},
        ProbedReadCase{"BmBothHalves", ChipFamily::BM, twice(image128()), false, 256},
        ProbedReadCase{"BmLargerPart", ChipFamily::BM, distinctHalves(), false, 128},
        ProbedReadCase{"Ft2232hLowerHalf", ChipFamily::FT2232H, image128(), true, 128},
        ProbedReadCase{"Ft4232hLowerHalf", ChipFamily::FT4232H, image128(), true, 128},
        ProbedReadCase{"Ft232hLowerHalf", ChipFamily::FT232H, image128(), true, 128},
        ProbedReadCase{"Ft2232hBothHalves", ChipFamily::FT2232H, twice(image128()), false, 256},
        ProbedReadCase{"Ft232hLargerPart", ChipFamily::FT232H, distinctHalves(), false, 256},
        ProbedReadCase{"Ft2233hpIsReadWhole", ChipFamily::FT2233HP, image128(), false, 128},
        ProbedReadCase{"Ft232rHasItsOwnMemory", ChipFamily::FT232R, image128(), false, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ProbedReadTest, SaysWhetherTheUpperHalfWasOnlyProbed) {
    const std::optional<EepromPlan> plan = eepromPlan(GetParam().family, GetParam().raw);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->upperProbed, GetParam().upperProbed);
    EXPECT_EQ(plan->writeSize, GetParam().writeSize);
}

struct LayoutCase {
    ChipFamily family;
    std::size_t size;
    std::optional<EepromLayout> expected;
};

class EepromLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Every size a family's EEPROM image comes in, with its checksum rule, and
// none other.
INSTANTIATE_TEST_SUITE_P(Sizes, EepromLayoutTest,
                         testing::Values(LayoutCase{ChipFamily::FT232R, 128, k64Words},
                                         LayoutCase{ChipFamily::FT232R, 256, std::nullopt},
                                         LayoutCase{ChipFamily::AM, 128, k64Words},
                                         LayoutCase{ChipFamily::AM, 256, std::nullopt},
                                         LayoutCase{ChipFamily::BM, 128, k64Words},
                                         LayoutCase{ChipFamily::BM, 256, k128Words},
                                         LayoutCase{ChipFamily::FT2232C, 256, k128Words},
                                         LayoutCase{ChipFamily::FT2232H, 128, k64Words},
                                         LayoutCase{ChipFamily::FT2232H, 256, k128Words},
                                         LayoutCase{ChipFamily::FT4232H, 256, k128Words},
                                         LayoutCase{ChipFamily::FT232H, 128, k64Words},
                                         LayoutCase{ChipFamily::FTX, 256, kFtx},
                                         LayoutCase{ChipFamily::FTX, 128, std::nullopt},
                                         LayoutCase{ChipFamily::FT2232H, 512, std::nullopt},
                                         LayoutCase{ChipFamily::BM, 64, std::nullopt}));

TEST_P(EepromLayoutTest, IsTheFamilysForThatSize) {
    EXPECT_EQ(eepromLayout(GetParam().family, GetParam().size), GetParam().expected);
}

struct LayoutsCase {
    const char* name;
    ChipFamily family;
    bool writtenOnly;
    std::vector<EepromLayout> expected;
};

void PrintTo(const LayoutsCase& c, std::ostream* os) {
    *os << c.name;
}

class EepromLayoutsTest : public testing::TestWithParam<LayoutsCase> {};

INSTANTIATE_TEST_SUITE_P(
    Families, EepromLayoutsTest,
    testing::Values(LayoutsCase{"Ft232r", ChipFamily::FT232R, false, {k64Words}},
                    LayoutsCase{"BmReadsEither", ChipFamily::BM, false, {k64Words, k128Words}},
                    LayoutsCase{"BmWritesOnlyA93C46", ChipFamily::BM, true, {k64Words}},
                    LayoutsCase{"HWritesEither", ChipFamily::FT2232H, true, {k64Words, k128Words}},
                    LayoutsCase{"AmWritesNone", ChipFamily::AM, true, {}},
                    LayoutsCase{"Ftx", ChipFamily::FTX, true, {kFtx}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EepromLayoutsTest, AreTheFamilysSmallestFirst) {
    EXPECT_EQ(eepromLayouts(GetParam().family, GetParam().writtenOnly), GetParam().expected);
}

Bytes withBadChecksum(Bytes image) {
    image[0x30] ^= 0x01;
    return image;
}

Bytes image256() {
    return test::ImageBuilder(256, 0x98).ids(0x1209, 0x0002).strings("M", "D", "S").sealed();
}

Bytes ftxImage(const ChecksumRule& rule) {
    return test::ImageBuilder(256, 0xA0).byte(0x80, 0x5A).strings("M", "D", "S").sealed(rule);
}

struct JudgementCase {
    const char* name;
    ChipFamily family;
    Bytes raw;
    EepromImageState expected;
};

void PrintTo(const JudgementCase& c, std::ostream* os) {
    *os << c.name;
}

class EepromJudgementTest : public testing::TestWithParam<JudgementCase> {};

INSTANTIATE_TEST_SUITE_P(
    Reads, EepromJudgementTest,
    testing::Values(
        JudgementCase{"Ft232rImage", ChipFamily::FT232R, image128(), EepromImageState::Valid},
        JudgementCase{"Ft232rCut", ChipFamily::FT232R, withBadChecksum(image128()),
                      EepromImageState::Invalid},
        JudgementCase{"Erased", ChipFamily::FT232R, Bytes(128, 0xFF), EepromImageState::Blank},
        JudgementCase{"AllZero", ChipFamily::FT2232H, Bytes(256, 0x00), EepromImageState::Blank},
        JudgementCase{"ErasedLargerPart", ChipFamily::FT232H, Bytes(256, 0xFF),
                      EepromImageState::Blank},
        JudgementCase{"A93C46", ChipFamily::FT2232H, twice(image128()), EepromImageState::Valid},
        JudgementCase{"ACut93C46", ChipFamily::BM, twice(withBadChecksum(image128())),
                      EepromImageState::Invalid},
        JudgementCase{"ALargerPart", ChipFamily::FT4232H, image256(), EepromImageState::Valid},
        JudgementCase{"ACutLargerPart", ChipFamily::FT4232H, withBadChecksum(image256()),
                      EepromImageState::Invalid},
        // Either reading the family table knows is an image.
        JudgementCase{"A64WordImageOnALargerPart", ChipFamily::FT232H, distinctHalves(),
                      EepromImageState::Valid},
        JudgementCase{"ABmWith128Words", ChipFamily::BM, image256(), EepromImageState::Valid},
        JudgementCase{"AnAmWith128WordsIsNone", ChipFamily::AM, image256(),
                      EepromImageState::Invalid},
        JudgementCase{"ErasedLowerHalfOnly", ChipFamily::FT2232H,
                      [] {
                          Bytes raw(256, 0xFF);
                          raw[200] = 0x00;
                          return raw;
                      }(),
                      EepromImageState::Invalid},
        JudgementCase{"FtxImage", ChipFamily::FTX, ftxImage(kFtx.checksum),
                      EepromImageState::Valid},
        JudgementCase{"FtxWithALastWordChecksum", ChipFamily::FTX, ftxImage(ChecksumRule{0x7F}),
                      EepromImageState::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EepromJudgementTest, TellsWhetherTheReadHoldsAnImage) {
    EXPECT_EQ(judgeEeprom(GetParam().family, GetParam().raw), GetParam().expected);
}

} // namespace
} // namespace rarizoz::d2xx

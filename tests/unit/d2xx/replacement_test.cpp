#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;
using test::ImageBuilder;

// In a 256-byte image the strings sit in the upper half, where their
// pointers' +0x80 lands. The serial-number option (byte 0x0A, bit 3) is on
// unless asked otherwise.
Bytes imageOf(std::string_view serial, std::size_t size = 128, bool serialOption = true,
              std::uint16_t productId = 0x0001) {
    return ImageBuilder(size, size == 256 ? 0x98 : 0x18)
        .ids(0x1209, productId)
        .byte(0x0A, serialOption ? 0x08 : 0x00)
        .strings("Maker", "Widget", serial)
        .sealed();
}

Bytes withBadChecksum(Bytes image) {
    image.back() ^= 0x5A;
    return image;
}

struct ReplacementCase {
    const char* name;
    Bytes image;
    Bytes current; // what the chip holds
    ChipFamily family;
    std::optional<ImageRefusal> expected;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplacementTest : public testing::TestWithParam<ReplacementCase> {};

INSTANTIATE_TEST_SUITE_P(
    Images, ReplacementTest,
    testing::Values(
        ReplacementCase{"OwnImage", imageOf("PG1"), imageOf("PG1", 128, true, 0x6001),
                        ChipFamily::FT232R, std::nullopt},
        ReplacementCase{"FourthChannelNeedsNoLetter", imageOf("PG1", 256), imageOf("PG1", 256),
                        ChipFamily::FT4232H, std::nullopt},
        ReplacementCase{"NoSerialOnEitherSide", imageOf(""), imageOf(""), ChipFamily::BM,
                        std::nullopt},
        // Such a chip lists no serial, but its image holds one.
        ReplacementCase{"SerialOptionOffOnBothSides", imageOf("FT000001", 128, false),
                        imageOf("FT000001", 128, false, 0x6001), ChipFamily::BM, std::nullopt},
        ReplacementCase{"SerialOptionOnlyInTheFile", imageOf("FT000001"),
                        imageOf("FT000001", 128, false), ChipFamily::BM, ImageRefusal::OtherChip},
        ReplacementCase{"SerialOptionOnlyOnTheChip", imageOf("FT000001", 128, false),
                        imageOf("FT000001"), ChipFamily::BM, ImageRefusal::OtherChip},
        ReplacementCase{"AnotherSerialStored", imageOf("PG2"), imageOf("PG1"), ChipFamily::FT232R,
                        ImageRefusal::OtherChip},
        ReplacementCase{"SerialWithTheChannelLetterStored", imageOf("PG1A", 256),
                        imageOf("PG1", 256), ChipFamily::FT2232H, ImageRefusal::OtherChip},
        ReplacementCase{"SerialLongerThanTheRecordHolds", imageOf("ABCDEFGHIJKLMNOPQ"),
                        imageOf("ABCDEFGHIJKLMNOPQ"), ChipFamily::BM, std::nullopt},
        ReplacementCase{"SerialsAlikeInTheirFirstFifteenCharacters", imageOf("ABCDEFGHIJKLMNOPQ"),
                        imageOf("ABCDEFGHIJKLMNOPR"), ChipFamily::BM, ImageRefusal::OtherChip},
        // A write cut before the checksum word leaves the serial in place.
        ReplacementCase{"ChipWithABrokenChecksumButItsSerial", imageOf("PG1"),
                        withBadChecksum(imageOf("PG1", 128, true, 0x6001)), ChipFamily::FT232R,
                        std::nullopt},
        ReplacementCase{"BlankChip", imageOf("PG1"), Bytes(128, 0xFF), ChipFamily::FT232R,
                        ImageRefusal::OtherChip},
        ReplacementCase{"SizeComesFirst", Bytes(100, 0xFF), imageOf("PG1"), ChipFamily::FT232R,
                        ImageRefusal::WrongSize},
        ReplacementCase{"HalfOfTheChipsImage", imageOf("PG1"), imageOf("PG1", 256),
                        ChipFamily::FT232H, ImageRefusal::WrongSize},
        ReplacementCase{"UnsealedImage", ImageBuilder(128).strings("M", "D", "PG1").unsealed(),
                        imageOf("PG1"), ChipFamily::FT232R, ImageRefusal::BadChecksum},
        ReplacementCase{"BlankFile", Bytes(128, 0xFF), Bytes(128, 0xFF), ChipFamily::FT232R,
                        ImageRefusal::BadChecksum},
        ReplacementCase{"LastWordChecksumOnAnFtx", imageOf("PG1", 256), imageOf("PG1", 256),
                        ChipFamily::FTX, ImageRefusal::BadChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplacementTest, AcceptsOnlyTheChipsOwnImage) {
    const ReplacementCase& c = GetParam();
    const std::optional<EepromLayout> layout = eepromLayout(c.family, c.current.size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(refuseReplacement(c.image, ChipImage{*layout, c.current, {}}), c.expected);
}

// An FT-X keeps factory data in words 0x40-0x4F that no write changes; an
// image with other factory data is another chip's.
TEST(ReplacementTest, FactoryDataMustBeTheChipsOwn) {
    const EepromLayout ftx = *eepromLayout(ChipFamily::FTX, 256);
    const WordRange factory{0x40, 0x50};
    const Bytes own = ImageBuilder(256, 0x98)
                          .strings("Maker", "Widget", "PG1")
                          .byte(0x80, 0x11)
                          .sealed(ftx.checksum);
    const Bytes other = ImageBuilder(256, 0x98)
                            .strings("Maker", "Widget", "PG1")
                            .byte(0x80, 0x22)
                            .sealed(ftx.checksum);
    EXPECT_EQ(refuseReplacement(own, ChipImage{ftx, own, factory}), std::nullopt);
    EXPECT_EQ(refuseReplacement(other, ChipImage{ftx, own, factory}), ImageRefusal::OtherChip);
}

const EepromLayout k64Words{128, ChecksumRule{0x3F}};
const EepromLayout k128Words{256, ChecksumRule{0x7F}};
const EepromLayout kFtx{256, ChecksumRule{0x7F, WordRange{0x12, 0x40}}};
const WordRange kFtxFactory{0x40, 0x50};

Bytes twice(const Bytes& half) {
    Bytes both = half;
    both.insert(both.end(), half.begin(), half.end());
    return both;
}

// The first 64 words a valid image, the rest of a 128-word read other data.
Bytes validLowerHalfOnly() {
    Bytes raw = imageOf("PG1");
    raw.resize(256, 0x11);
    return raw;
}

Bytes ftxImage(std::uint8_t factoryByte, bool sealed = true) {
    ImageBuilder builder =
        ImageBuilder(256, 0xA0).strings("Maker", "Widget", "PG1").byte(0x80, factoryByte);
    return sealed ? builder.sealed(kFtx.checksum) : builder.unsealed();
}

using RescuePlan = std::variant<RescueWrite, RescueRefusal>;

struct RescueCase {
    const char* name;
    std::optional<ChipFamily> family;
    Bytes raw; // what a read of the chip gives
    Bytes image;
    RescuePlan expected;
};

void PrintTo(const RescueCase& c, std::ostream* os) {
    *os << c.name;
}

class RescueTest : public testing::TestWithParam<RescueCase> {};

INSTANTIATE_TEST_SUITE_P(
    Chips, RescueTest,
    testing::Values(
        RescueCase{"CutFt232rTakesItsBackup", ChipFamily::FT232R, withBadChecksum(imageOf("PG1")),
                   imageOf("PG1"), RescueWrite{k64Words, 128, {}}},
        RescueCase{"NoSerialIsCompared", ChipFamily::FT232R, withBadChecksum(imageOf("PG1")),
                   imageOf("OTHER"), RescueWrite{k64Words, 128, {}}},
        RescueCase{"AValidChipIsNeverRescued", ChipFamily::FT232R, imageOf("PG1"), imageOf("PG1"),
                   RescueRefusal::ChipHoldsAnImage},
        RescueCase{"ValidUnderAnyLayoutOfTheFamilyCounts", ChipFamily::FT2232H,
                   validLowerHalfOnly(), imageOf("PG1", 256), RescueRefusal::ChipHoldsAnImage},
        RescueCase{"BlankFt2232hTakes64Words", ChipFamily::FT2232H, Bytes(256, 0xFF),
                   imageOf("PG1"), RescueWrite{k64Words, 256, {}}},
        RescueCase{"BlankFt2232hTakes128Words", ChipFamily::FT2232H, Bytes(256, 0xFF),
                   imageOf("PG1", 256), RescueWrite{k128Words, 256, {}}},
        RescueCase{"AllZeroFt232hTakes128Words", ChipFamily::FT232H, Bytes(256, 0x00),
                   imageOf("PG1", 256), RescueWrite{k128Words, 256, {}}},
        RescueCase{"BlankFt232rTakesOnly64Words", ChipFamily::FT232R, Bytes(128, 0xFF),
                   imageOf("PG1", 256), RescueRefusal::WrongSize},
        // The 128-word reading of a BM is that of a part this library does not write.
        RescueCase{"BlankBmTakesOnly64Words", ChipFamily::BM, Bytes(256, 0xFF), imageOf("PG1", 256),
                   RescueRefusal::WrongSize},
        RescueCase{"CutLargerPartTakes128Words", ChipFamily::FT2232H,
                   withBadChecksum(imageOf("PG1", 256)), imageOf("PG1", 256),
                   RescueWrite{k128Words, 256, {}}},
        RescueCase{"CutLargerPartRefuses64Words", ChipFamily::FT2232H,
                   withBadChecksum(imageOf("PG1", 256)), imageOf("PG1"), RescueRefusal::WrongSize},
        RescueCase{"Cut93C46TakesItsImageTwice", ChipFamily::BM,
                   twice(withBadChecksum(imageOf("PG1"))), imageOf("PG1"),
                   RescueWrite{k64Words, 256, {}}},
        RescueCase{"Cut93C46Refuses128Words", ChipFamily::FT4232H,
                   twice(withBadChecksum(imageOf("PG1"))), imageOf("PG1", 256),
                   RescueRefusal::WrongSize},
        RescueCase{"BmOnALargerPartIsNotWritten", ChipFamily::BM,
                   withBadChecksum(imageOf("PG1", 256)), imageOf("PG1"),
                   RescueRefusal::PartNotWritten},
        RescueCase{"AmIsNotWritten", ChipFamily::AM, twice(withBadChecksum(imageOf("PG1"))),
                   imageOf("PG1"), RescueRefusal::PartNotWritten},
        RescueCase{"UnknownFamily", std::nullopt, Bytes(256, 0xFF), imageOf("PG1"),
                   RescueRefusal::PartNotWritten},
        RescueCase{"FileChecksumFails", ChipFamily::FT232R, Bytes(128, 0xFF),
                   withBadChecksum(imageOf("PG1")), RescueRefusal::BadChecksum},
        RescueCase{"BlankFile", ChipFamily::FT232R, Bytes(128, 0x00), Bytes(128, 0xFF),
                   RescueRefusal::BadChecksum},
        RescueCase{"FtxWithItsFactoryWords", ChipFamily::FTX, ftxImage(0x11, false), ftxImage(0x11),
                   RescueWrite{kFtx, 256, kFtxFactory}},
        RescueCase{"FtxWithOtherFactoryWords", ChipFamily::FTX, ftxImage(0x11, false),
                   ftxImage(0x22), RescueRefusal::OtherFactoryData},
        RescueCase{"FtxWithALastWordChecksum", ChipFamily::FTX, ftxImage(0x11, false),
                   imageOf("PG1", 256), RescueRefusal::BadChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RescueTest, TakesOnlyAnImageOfTheChipsPartIntoAChipWithoutOne) {
    const RescueCase& c = GetParam();
    EXPECT_EQ(planRescue(c.family, c.raw, c.image), c.expected);
}

TEST(ReplacementTest, StoredSerialIsReadInFull) {
    EXPECT_EQ(storedSerialNumber(imageOf("ABCDEFGHIJKLMNOPQ")), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(storedSerialNumber(Bytes(128, 0xFF)), "");
}

TEST(ReplacementTest, TheImageGoesIntoEachCopyOfTheFootprint) {
    const Bytes image = imageOf("PG1");
    Bytes twice = image;
    twice.insert(twice.end(), image.begin(), image.end());
    EXPECT_EQ(inEachCopy(image, 128), image);
    EXPECT_EQ(inEachCopy(image, 256), twice);
}

} // namespace
} // namespace rarizoz::d2xx

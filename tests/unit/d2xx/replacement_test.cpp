#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;
using test::ImageBuilder;

// In a 256-byte image the strings sit in the upper half, where their
// pointers' +0x80 lands.
Bytes imageOf(std::string_view serial, std::size_t size = 128) {
    return ImageBuilder(size, size == 256 ? 0x98 : 0x18)
        .strings("Maker", "Widget", serial)
        .sealed();
}

struct ReplacementCase {
    const char* name;
    Bytes image;
    std::size_t chipImageSize;
    ChipFamily family;
    int channel;
    const char* listedSerial;
    std::optional<ImageRefusal> expected;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplacementTest : public testing::TestWithParam<ReplacementCase> {};

INSTANTIATE_TEST_SUITE_P(
    Images, ReplacementTest,
    testing::Values(ReplacementCase{"OwnImage", imageOf("PG1"), 128, ChipFamily::FT232R, 0, "PG1",
                                    std::nullopt},
                    ReplacementCase{"FourthChannel", imageOf("PG1", 256), 256, ChipFamily::FT4232H,
                                    3, "PG1D", std::nullopt},
                    ReplacementCase{"NoSerialOnEitherSide", imageOf(""), 128, ChipFamily::BM, 0, "",
                                    std::nullopt},
                    ReplacementCase{"LetterOnASingleChannelChip", imageOf("PG1"), 128,
                                    ChipFamily::FT232R, 0, "PG1A", ImageRefusal::OtherChip},
                    ReplacementCase{"WrongChannelLetter", imageOf("PG1", 256), 256,
                                    ChipFamily::FT2232H, 1, "PG1A", ImageRefusal::OtherChip},
                    ReplacementCase{"ListedSerialLongerThanTheRecordHolds",
                                    imageOf("ABCDEFGHIJKLMNOPQ"), 128, ChipFamily::BM, 0,
                                    "ABCDEFGHIJKLMNOPQ", std::nullopt},
                    ReplacementCase{"SizeComesFirst", Bytes(100, 0xFF), 128, ChipFamily::FT232R, 0,
                                    "PG1", ImageRefusal::WrongSize},
                    ReplacementCase{"HalfOfTheChipsImage", imageOf("PG1"), 256, ChipFamily::FT232H,
                                    0, "PG1", ImageRefusal::WrongSize},
                    ReplacementCase{"UnsealedImage",
                                    ImageBuilder(128).strings("M", "D", "PG1").unsealed(), 128,
                                    ChipFamily::FT232R, 0, "PG1", ImageRefusal::BadChecksum},
                    ReplacementCase{"LastWordChecksumOnAnFtx", imageOf("PG1", 256), 256,
                                    ChipFamily::FTX, 0, "PG1", ImageRefusal::BadChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplacementTest, AcceptsOnlyTheChipsOwnImage) {
    const ReplacementCase& c = GetParam();
    const std::optional<EepromLayout> layout = eepromLayout(c.family, c.chipImageSize);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(refuseReplacement(c.image, ChipImage{*layout, c.image, {}},
                                {c.family, c.channel, c.listedSerial}),
              c.expected);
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
    const OpenChannel open{ChipFamily::FTX, 0, "PG1"};
    EXPECT_EQ(refuseReplacement(own, ChipImage{ftx, own, factory}, open), std::nullopt);
    EXPECT_EQ(refuseReplacement(other, ChipImage{ftx, own, factory}, open),
              ImageRefusal::OtherChip);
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

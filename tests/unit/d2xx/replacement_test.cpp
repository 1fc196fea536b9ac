#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"

#include "test_bytes.hpp"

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
                    ReplacementCase{"UnsealedImage",
                                    ImageBuilder(128).strings("M", "D", "PG1").unsealed(), 128,
                                    ChipFamily::FT232R, 0, "PG1", ImageRefusal::BadChecksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ReplacementTest, AcceptsOnlyTheChipsOwnImage) {
    const ReplacementCase& c = GetParam();
    EXPECT_EQ(refuseReplacement(c.image, c.chipImageSize, {c.family, c.channel, c.listedSerial}),
              c.expected);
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

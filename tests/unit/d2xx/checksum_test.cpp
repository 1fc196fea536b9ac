#include "platform/d2xx/eeprom_checksum.hpp"

#include "test_bytes.hpp"

#include <gtest/gtest.h>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;

struct ChecksumCase {
    const char* name;
    Bytes image;
    std::uint16_t expected;
};

Bytes filled(std::size_t size, std::uint8_t value) {
    return Bytes(size, value);
}

Bytes firstWordOne(std::size_t size) {
    Bytes image(size, 0);
    image[0] = 0x01;
    return image;
}

class ChecksumTest : public testing::TestWithParam<ChecksumCase> {};

// Worked by hand: an erased word 0xFFFF flips 0xAAAA to 0x5555, which rotates
// back to 0xAAAA, so a blank image sums to 0xAAAA and never matches its stored
// 0xFFFF. Zero words only rotate: 0xAAAA rotated by 63 (or 127) is a rotation
// right by one, 0x5555. A single 1 in word 0: 0xAAAB rotated left once is
// 0x5557, then 62 (126) more rotations are a right rotation by 2: 0xD555.
INSTANTIATE_TEST_SUITE_P(KnownVectors, ChecksumTest,
                         testing::Values(ChecksumCase{"Blank128", filled(128, 0xFF), 0xAAAA},
                                         ChecksumCase{"Blank256", filled(256, 0xFF), 0xAAAA},
                                         ChecksumCase{"Zero128", filled(128, 0x00), 0x5555},
                                         ChecksumCase{"Zero256", filled(256, 0x00), 0x5555},
                                         ChecksumCase{"FirstWordOne128", firstWordOne(128), 0xD555},
                                         ChecksumCase{"FirstWordOne256", firstWordOne(256),
                                                      0xD555}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ChecksumTest, MatchesHandComputedValue) {
    EXPECT_EQ(eepromChecksum(GetParam().image), GetParam().expected);
}

TEST_P(ChecksumTest, StoredChecksumMakesImageValid) {
    Bytes image = GetParam().image;
    storeChecksum(image);
    EXPECT_EQ(storedChecksum(image), GetParam().expected);
    EXPECT_TRUE(checksumValid(image));
}

TEST(Checksum, IgnoresTheChecksumWordItself) {
    Bytes image = firstWordOne(128);
    image[126] = 0x12;
    image[127] = 0x34;
    EXPECT_EQ(eepromChecksum(image), 0xD555);
    EXPECT_FALSE(checksumValid(image));
}

TEST(Checksum, BlankImageIsNotValid) {
    EXPECT_FALSE(checksumValid(filled(128, 0xFF)));
    EXPECT_TRUE(isBlank(filled(128, 0xFF)));
    Bytes almost = filled(128, 0xFF);
    almost[77] = 0xFE;
    EXPECT_FALSE(isBlank(almost));
}

TEST(Checksum, AnyFlippedBitIsCaught) {
    Bytes image = test::ImageBuilder(128).ids(0x1209, 0x0001).strings("M", "D", "S").sealed();
    for (std::size_t at = 0; at < 126; ++at) {
        Bytes damaged = image;
        damaged[at] ^= 0x10;
        EXPECT_FALSE(checksumValid(damaged)) << "byte " << at;
    }
}

TEST(Checksum, OnlyTheTwoImageSizesAreValid) {
    Bytes odd(100, 0);
    EXPECT_FALSE(checksumValid(odd));
    EXPECT_FALSE(isSupportedImageSize(64));
    EXPECT_TRUE(isSupportedImageSize(128));
    EXPECT_TRUE(isSupportedImageSize(256));
}

} // namespace
} // namespace rarizoz::d2xx

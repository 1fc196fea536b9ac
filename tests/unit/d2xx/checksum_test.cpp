#include "platform/d2xx/eeprom_checksum.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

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
    const Bytes& image = GetParam().image;
    EXPECT_EQ(eepromChecksum(image, test::lastWordRule(image.size())), GetParam().expected);
}

TEST_P(ChecksumTest, StoredChecksumMakesImageValid) {
    Bytes image = GetParam().image;
    const ChecksumRule rule = test::lastWordRule(image.size());
    storeChecksum(image, rule);
    EXPECT_EQ(image[image.size() - 2] | (image[image.size() - 1] << 8), GetParam().expected);
    EXPECT_TRUE(checksumValid(image, rule));
}

TEST(Checksum, IgnoresTheChecksumWordItself) {
    Bytes image = firstWordOne(128);
    image[126] = 0x12;
    image[127] = 0x34;
    EXPECT_EQ(eepromChecksum(image, test::lastWordRule(128)), 0xD555);
    EXPECT_FALSE(checksumValid(image, test::lastWordRule(128)));
}

TEST(Checksum, BlankImageIsNotValid) {
    EXPECT_FALSE(checksumValid(filled(128, 0xFF), test::lastWordRule(128)));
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
        EXPECT_FALSE(checksumValid(damaged, test::lastWordRule(128))) << "byte " << at;
    }
}

TEST(Checksum, OnlyTheTwoImageSizesAreSupported) {
    EXPECT_FALSE(isSupportedImageSize(64));
    EXPECT_FALSE(isSupportedImageSize(100));
    EXPECT_TRUE(isSupportedImageSize(128));
    EXPECT_TRUE(isSupportedImageSize(256));
}

// Worked by hand: zero words only rotate 0xAAAA, and the FT-X rule folds 18 +
// 63 = 81 words, a rotation by 81 mod 16 = 1: 0x5555. A checksum word in the
// middle of a part folds the 63 words before it, as in the 128-byte image.
struct RuleCase {
    const char* name;
    std::size_t size;
    ChecksumRule rule;
    std::uint16_t zeroImage;
};

class ChecksumRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(ChecksumRuleTest, FoldsOnlyTheCoveredWords) {
    const auto& rule = GetParam().rule;
    Bytes image(GetParam().size, 0);
    EXPECT_EQ(eepromChecksum(image, rule), GetParam().zeroImage);
    storeChecksum(image, rule);
    EXPECT_EQ(image[2 * rule.word] | (image[2 * rule.word + 1] << 8), GetParam().zeroImage);
    ASSERT_TRUE(checksumValid(image, rule));
    for (std::size_t word = 0; word < image.size() / 2; ++word) {
        if (word == rule.word) {
            continue;
        }
        Bytes changed = image;
        changed[2 * word + 1] ^= 0x80;
        const bool covered = word < rule.word && !rule.skipped.contains(word);
        EXPECT_EQ(checksumValid(changed, rule), !covered) << "word " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ChecksumRuleTest,
    testing::Values(RuleCase{"SixtyFourWordsOfAPart", 256, ChecksumRule{63}, 0x5555},
                    RuleCase{"FtxUserAreaLeftOut", 256, ChecksumRule{127, WordRange{0x12, 0x40}},
                             0x5555},
                    RuleCase{"NothingLeftOut", 128, ChecksumRule{63, WordRange{5, 5}}, 0x5555}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksumRule, AnImageTooShortForTheChecksumWordIsNotValid) {
    EXPECT_FALSE(checksumValid(Bytes(254, 0), ChecksumRule{127}));
    EXPECT_FALSE(checksumValid(Bytes(), ChecksumRule{0}));
}

} // namespace
} // namespace rarizoz::d2xx

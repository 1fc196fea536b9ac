#include "platform/d2xx/eeprom_patch.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;

// A full image with something in every region a rebuild would disturb:
// config bytes, reserved bytes, a user area after the strings.
Bytes richImage(std::size_t size) {
    test::ImageBuilder builder(size, size == 256 ? 0x9A : 0x18);
    builder.ids(0x1209, 0x0001)
        .word(0x00, 0x4008)
        .word(0x06, 0x0600)
        .byte(0x08, 0xA0)
        .byte(0x09, 0x2D)
        .byte(0x0A, 0x08)
        .byte(0x0B, 0x5A)
        .word(0x0C, 0x0200)
        .byte(0x14, 0x23)
        .byte(0x17, 0xC3) // reserved, not zero
        .strings("Maker", "Widget", "AB123456")
        .userArea({'U', 'S', 'E', 'R', 0x01, 0x02});
    return builder.sealed();
}

// A 64-word image, a 128-word one, and the FT-X's, whose checksum leaves its
// user area out.
const ChecksumRule kFtxRule{0x7F, WordRange{0x12, 0x40}};

struct Layout {
    std::size_t size;
    ChecksumRule rule;
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.size << " bytes, checksum in word " << layout.rule.word;
}

class PatchTest : public testing::TestWithParam<std::tuple<Layout, std::uint16_t, std::uint16_t>> {
};

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndIds, PatchTest,
    testing::Combine(testing::Values(Layout{128, test::lastWordRule(128)},
                                     Layout{256, test::lastWordRule(256)}, Layout{256, kFtxRule}),
                     testing::Values(std::uint16_t{0x0403}, std::uint16_t{0xFFFF},
                                     std::uint16_t{0x0000}),
                     testing::Values(std::uint16_t{0x6001}, std::uint16_t{0xA1B2})));

TEST_P(PatchTest, ChangesOnlyIdBytesAndChecksum) {
    const auto [layout, vendorId, productId] = GetParam();
    Bytes original = richImage(layout.size);
    storeChecksum(original, layout.rule);
    const Bytes patched = withVendorProduct(original, layout.rule, vendorId, productId);

    ASSERT_EQ(patched.size(), original.size());
    EXPECT_EQ(patched[2], vendorId & 0xFF);
    EXPECT_EQ(patched[3], vendorId >> 8);
    EXPECT_EQ(patched[4], productId & 0xFF);
    EXPECT_EQ(patched[5], productId >> 8);
    EXPECT_TRUE(checksumValid(patched, layout.rule));
    for (std::size_t i = 0; i < layout.size; ++i) {
        if ((i >= 2 && i <= 5) || i / 2 == layout.rule.word) {
            continue;
        }
        EXPECT_EQ(patched[i], original[i]) << "byte " << i;
    }
}

TEST(Patch, SameIdsGiveTheSameImage) {
    const Bytes original = richImage(128);
    EXPECT_EQ(withVendorProduct(original, test::lastWordRule(128), 0x1209, 0x0001), original);
}

TEST(Patch, EachCopyIsPatchedAlike) {
    const Bytes half = richImage(128);
    Bytes twice = half;
    twice.insert(twice.end(), half.begin(), half.end());
    const ChecksumRule rule = test::lastWordRule(128);
    const Bytes patched = withVendorProductInEachCopy(twice, 128, rule, 0x0403, 0x6001);
    const Bytes expected = withVendorProduct(half, rule, 0x0403, 0x6001);
    ASSERT_EQ(patched.size(), 256u);
    EXPECT_EQ(Bytes(patched.begin(), patched.begin() + 128), expected);
    EXPECT_EQ(Bytes(patched.begin() + 128, patched.end()), expected);
    EXPECT_EQ(withVendorProductInEachCopy(half, 128, rule, 0x0403, 0x6001), expected);
}

TEST(Patch, KeepsBytesOfAnImageWhoseChecksumWasWrong) {
    // Not a path the library takes (it refuses bad images first), but the
    // patch must not depend on the old checksum.
    Bytes original = richImage(128);
    original[127] ^= 0xFF;
    const Bytes patched = withVendorProduct(original, test::lastWordRule(128), 0x0403, 0x6001);
    EXPECT_TRUE(checksumValid(patched, test::lastWordRule(128)));
    EXPECT_TRUE(std::equal(original.begin() + 6, original.end() - 2, patched.begin() + 6));
}

} // namespace
} // namespace rarizoz::d2xx

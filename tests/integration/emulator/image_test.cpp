// EEPROM images as the emulated chips hold them: building, and what a chip
// enumerates with for a given image. Pure; no bus.
#include "platform/d2xx/eeprom_checksum.hpp"
#include "test_support.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace rarizoz::emulator {
namespace {

constexpr ChipType kAllTypes[] = {ChipType::FT232R, ChipType::FT232BM, ChipType::FT2232H};

struct TypeFacts {
    const char* name;
    ChipType type;
    std::uint16_t bcdDevice;
    std::size_t imageSize;
    int channels;
    ChipIdentity defaults;
    std::size_t stringCapacity; // UTF-16 units of manufacturer + description + serial
};

const TypeFacts kFacts[] = {
    {"FT232R",
     ChipType::FT232R,
     0x0600,
     128,
     1,
     {0x0403, 0x6001, "FTDI", "FT232R USB UART", ""},
     48},
    {"FT232BM",
     ChipType::FT232BM,
     0x0400,
     128,
     1,
     {0x0403, 0x6001, "FTDI", "USB <-> Serial", ""},
     48},
    {"FT2232H",
     ChipType::FT2232H,
     0x0700,
     256,
     2,
     {0x0403, 0x6010, "FTDI", "Dual RS232-HS", ""},
     47},
};

void PrintTo(const TypeFacts& facts, std::ostream* os) {
    *os << facts.name;
}

class ChipTypeFacts : public ::testing::TestWithParam<TypeFacts> {};

TEST_P(ChipTypeFacts, NameBcdSizeChannelsAndDefaults) {
    const auto& facts = GetParam();
    ASSERT_EQ(parseChipType(facts.name), facts.type);
    EXPECT_EQ(chipTypeName(facts.type), facts.name);
    EXPECT_EQ(chipBcdDevice(facts.type), facts.bcdDevice);
    EXPECT_EQ(chipImageSize(facts.type), facts.imageSize);
    EXPECT_EQ(chipChannels(facts.type), facts.channels);
    EXPECT_EQ(defaultIdentity(facts.type), facts.defaults);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ChipTypeFacts, ::testing::ValuesIn(kFacts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatorChipTypeNames, UnknownNamesAreRejected) {
    for (const char* name : {"", "ft232r", "FT232", "FT4232H", "FT232R "}) {
        EXPECT_FALSE(parseChipType(name).has_value()) << name;
    }
}

const ChipIdentity kIdentities[] = {
    {0x1209, 0x0001, "VIR Labs", "Rarizoz Test Adapter", "RZ000001"},
    {0x0403, 0x6001, "FTDI", "FT232R USB UART", ""},
    {0xFFFF, 0x0000, "Müller & Söhne", "Prüfgerät ✓ 𝄞", "Ä1"},
    {0x0000, 0xFFFF, "", "", "X"},
};

class ImageRoundTrip : public ::testing::TestWithParam<std::tuple<ChipType, ChipIdentity>> {};

TEST_P(ImageRoundTrip, ChipEnumeratesWithTheBuiltIdentity) {
    const auto [type, identity] = GetParam();
    const auto image = buildImage(type, identity);

    ASSERT_EQ(image.size(), chipImageSize(type));
    EXPECT_TRUE(d2xx::checksumValid(image));
    EXPECT_FALSE(d2xx::isBlank(image));
    EXPECT_EQ(image[2] | (image[3] << 8), identity.vendorId);
    EXPECT_EQ(image[4] | (image[5] << 8), identity.productId);
    EXPECT_EQ(identityFromImage(type, image), identity);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ImageRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kAllTypes),
                                            ::testing::ValuesIn(kIdentities)));

// Each string descriptor, found through the pointer table the way the chip
// and libftdi1 find it: position = stored offset & (size - 1), length from the
// table, the 0x80 bit set in the stored offset.
TEST(EmulatorImageLayout, PointerTableLocatesEachStringDescriptor) {
    for (const auto type : kAllTypes) {
        SCOPED_TRACE(chipTypeName(type));
        const auto identity = test::sampleIdentity("SER");
        const auto image = buildImage(type, identity);
        const std::string texts[] = {identity.manufacturer, identity.description, identity.serial};
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t stored = image[0x0E + 2 * i];
            const std::uint8_t length = image[0x0F + 2 * i];
            EXPECT_EQ(stored & 0x80, 0x80);
            const std::size_t at = stored & (image.size() - 1);
            ASSERT_LE(at + length, image.size() - 2);
            EXPECT_EQ(image[at], length);
            EXPECT_EQ(image[at + 1], 0x03);
            ASSERT_EQ(length, 2 + 2 * texts[i].size());
            for (std::size_t c = 0; c < texts[i].size(); ++c) {
                EXPECT_EQ(image[at + 2 + 2 * c], static_cast<std::uint8_t>(texts[i][c]));
                EXPECT_EQ(image[at + 3 + 2 * c], 0);
            }
        }
        EXPECT_EQ(image[0x0A] & 0x08, 0x08) << "use-serial option";
    }
}

TEST(EmulatorImageLayout, NoSerialLeavesItsPointerEmptyAndTheOptionOff) {
    for (const auto type : kAllTypes) {
        const auto image = buildImage(type, test::sampleIdentity(""));
        EXPECT_EQ(image[0x12], 0);
        EXPECT_EQ(image[0x13], 0);
        EXPECT_EQ(image[0x0A] & 0x08, 0);
    }
}

class StringCapacity : public ::testing::TestWithParam<TypeFacts> {};

TEST_P(StringCapacity, FullEepromAcceptedOneMoreCharacterRejected) {
    const auto& facts = GetParam();
    const std::size_t each = facts.stringCapacity / 3;
    ChipIdentity identity{0x1209, 0x0002, std::string(each, 'm'), std::string(each, 'd'),
                          std::string(facts.stringCapacity - 2 * each, 's')};
    const auto image = buildImage(facts.type, identity);
    EXPECT_EQ(identityFromImage(facts.type, image), identity);

    identity.description += "d";
    EXPECT_THROW(buildImage(facts.type, identity), std::invalid_argument);
}

TEST_P(StringCapacity, UserAreaMustFitAfterTheStrings) {
    const auto& facts = GetParam();
    const auto identity = test::sampleIdentity();
    const std::size_t used = 6 + 2 * (identity.manufacturer.size() + identity.description.size() +
                                      identity.serial.size());
    const std::size_t free = 2 * facts.stringCapacity + 6 - used;
    EXPECT_NO_THROW(buildImage(facts.type, identity, std::vector<std::uint8_t>(free, 0xA5)));
    EXPECT_THROW(buildImage(facts.type, identity, std::vector<std::uint8_t>(free + 1, 0xA5)),
                 std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Emulator, StringCapacity, ::testing::ValuesIn(kFacts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatorImageStrings, MalformedUtf8IsRejected) {
    ChipIdentity identity = test::sampleIdentity();
    identity.serial = "\xC3\x28";
    EXPECT_THROW(buildImage(ChipType::FT232R, identity), std::invalid_argument);
}

TEST(EmulatorImageUserArea, SitsRightAfterTheLastStringInsideTheChecksum) {
    const std::vector<std::uint8_t> marker{0xDE, 0xAD, 0xBE, 0xEF};
    for (const auto type : kAllTypes) {
        SCOPED_TRACE(chipTypeName(type));
        const auto identity = test::sampleIdentity();
        const auto image = buildImage(type, identity, marker);
        const std::size_t serialAt = image[0x12] & (image.size() - 1);
        const std::size_t end = serialAt + image[0x13];
        ASSERT_TRUE(std::equal(marker.begin(), marker.end(), image.begin() + end));
        EXPECT_TRUE(d2xx::checksumValid(image));
        EXPECT_EQ(identityFromImage(type, image), identity);
    }
}

enum class Damage { Blank, Zeroed, ChecksumWrong, TooShort, TooLong, Empty, OtherTypesSize };

struct DamageCase {
    const char* name;
    Damage damage;
};

void PrintTo(const DamageCase& damage, std::ostream* os) {
    *os << damage.name;
}

const DamageCase kDamage[] = {
    {"Blank", Damage::Blank},
    {"Zeroed", Damage::Zeroed},
    {"ChecksumWrong", Damage::ChecksumWrong},
    {"TooShort", Damage::TooShort},
    {"TooLong", Damage::TooLong},
    {"Empty", Damage::Empty},
    {"OtherTypesSize", Damage::OtherTypesSize},
};

std::vector<std::uint8_t> damaged(ChipType type, Damage damage) {
    auto image = buildImage(type, test::sampleIdentity());
    switch (damage) {
    case Damage::Blank:
        std::fill(image.begin(), image.end(), 0xFF);
        break;
    case Damage::Zeroed:
        std::fill(image.begin(), image.end(), 0x00);
        break;
    case Damage::ChecksumWrong:
        image[0x02] ^= 0x01; // a different VID under the old checksum
        break;
    case Damage::TooShort:
        image.resize(image.size() - 2);
        break;
    case Damage::TooLong:
        image.push_back(0);
        image.push_back(0);
        break;
    case Damage::Empty:
        image.clear();
        break;
    case Damage::OtherTypesSize:
        image = buildImage(type == ChipType::FT2232H ? ChipType::FT232R : ChipType::FT2232H,
                           test::sampleIdentity());
        break;
    }
    return image;
}

class InvalidImage : public ::testing::TestWithParam<std::tuple<ChipType, DamageCase>> {};

TEST_P(InvalidImage, ChipEnumeratesWithItsTypesDefaults) {
    const auto [type, damage] = GetParam();
    EXPECT_EQ(identityFromImage(type, damaged(type, damage.damage)), defaultIdentity(type));
}

INSTANTIATE_TEST_SUITE_P(Emulator, InvalidImage,
                         ::testing::Combine(::testing::ValuesIn(kAllTypes),
                                            ::testing::ValuesIn(kDamage)),
                         [](const auto& info) {
                             return std::string(chipTypeName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(EmulatorImageOptions, SerialCountsOnlyWhenTheImageEnablesIt) {
    auto image = buildImage(ChipType::FT232R, test::sampleIdentity("SN42"));
    image[0x0A] &= static_cast<std::uint8_t>(~0x08);
    d2xx::storeChecksum(image);
    EXPECT_EQ(identityFromImage(ChipType::FT232R, image).serial, "");
}

// Lengths that claim more than the descriptor holds are read on with the
// EEPROM's address wrap, never past the image.
TEST(EmulatorImageStrings, OverlongLengthsStayInsideTheImage) {
    for (const auto type : kAllTypes) {
        SCOPED_TRACE(chipTypeName(type));
        const auto identity = test::sampleIdentity();
        auto image = buildImage(type, identity);
        image[0x11] = 0xFE;
        image[0x13] = 0xFF;
        d2xx::storeChecksum(image);
        const auto decoded = identityFromImage(type, image);
        EXPECT_EQ(decoded.manufacturer, identity.manufacturer);
        EXPECT_EQ(decoded.description.rfind(identity.description, 0), 0u);
        EXPECT_GT(decoded.description.size(), identity.description.size());
        EXPECT_EQ(decoded.serial.rfind(identity.serial, 0), 0u);
    }
}

} // namespace
} // namespace rarizoz::emulator

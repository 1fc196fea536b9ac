// What the library knows of each FTDI family: the release number that names it, its channels,
// its name and FTDI's pair for it; and how the newer families' EEPROMs are handled: read as
// the H families' external parts, never written.
#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/families/chip_family.hpp"

#include "tests/unit/d2xx/test_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::d2xx {
namespace {

using test::Bytes;

struct FamilyCase {
    std::uint16_t bcdDevice;
    std::optional<ChipFamily> family; // nothing: no FTDI family reports it
    const char* name;
    int channels;
    std::uint16_t ftdiProductId;
    bool newer;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << std::hex << c.bcdDevice << std::dec << " " << c.name;
}

class FamilyTable : public testing::TestWithParam<FamilyCase> {};

// Release numbers as the kernel's ftdi_sio tells the families apart; FTDI's pairs as its id
// table names them.
INSTANTIATE_TEST_SUITE_P(
    Releases, FamilyTable,
    testing::Values(FamilyCase{0x0200, ChipFamily::AM, "FT232AM", 1, 0x6001, false},
                    FamilyCase{0x0400, ChipFamily::BM, "FT232BM", 1, 0x6001, false},
                    FamilyCase{0x0500, ChipFamily::FT2232C, "FT2232C", 2, 0x6010, false},
                    FamilyCase{0x0600, ChipFamily::FT232R, "FT232R", 1, 0x6001, false},
                    FamilyCase{0x0700, ChipFamily::FT2232H, "FT2232H", 2, 0x6010, false},
                    FamilyCase{0x0800, ChipFamily::FT4232H, "FT4232H", 4, 0x6011, false},
                    FamilyCase{0x0900, ChipFamily::FT232H, "FT232H", 1, 0x6014, false},
                    FamilyCase{0x1000, ChipFamily::FTX, "FT-X", 1, 0x6015, false},
                    FamilyCase{0x2800, ChipFamily::FT2233HP, "FT2233HP", 2, 0x6040, true},
                    FamilyCase{0x2900, ChipFamily::FT4233HP, "FT4233HP", 4, 0x6041, true},
                    FamilyCase{0x3000, ChipFamily::FT2232HP, "FT2232HP", 2, 0x6042, true},
                    FamilyCase{0x3100, ChipFamily::FT4232HP, "FT4232HP", 4, 0x6043, true},
                    FamilyCase{0x3200, ChipFamily::FT233HP, "FT233HP", 1, 0x6044, true},
                    FamilyCase{0x3300, ChipFamily::FT232HP, "FT232HP", 1, 0x6045, true},
                    FamilyCase{0x3600, ChipFamily::FT4232HA, "FT4232HA", 4, 0x6048, true},
                    FamilyCase{0x0000, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x0100, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x0601, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x1100, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x2700, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x3400, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x3500, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x3601, std::nullopt, "", 0, 0, false},
                    FamilyCase{0x3700, std::nullopt, "", 0, 0, false},
                    FamilyCase{0xFFFF, std::nullopt, "", 0, 0, false}),
    [](const auto& info) {
        char name[16];
        std::snprintf(name, sizeof name, "Release%04X",
                      static_cast<unsigned>(info.param.bcdDevice));
        return std::string(name);
    });

TEST_P(FamilyTable, NamesTheFamilyItsChannelsAndFtdisPair) {
    const FamilyCase& c = GetParam();
    const std::optional<ChipFamily> family = familyFromBcd(c.bcdDevice, 3);
    ASSERT_EQ(family, c.family);
    if (!family) {
        return;
    }
    EXPECT_EQ(chipTypeName(*family), c.name);
    EXPECT_EQ(channelCount(*family), c.channels);
    EXPECT_EQ(defaultProductId(*family), c.ftdiProductId);
    EXPECT_EQ(isNewerFamily(*family), c.newer);
}

TEST(FamilyTable, ListsEveryReleaseNumberOnceInOrder) {
    const std::vector<std::uint16_t> releases = familyReleaseNumbers();
    EXPECT_EQ(releases, (std::vector<std::uint16_t>{0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800,
                                                    0x0900, 0x1000, 0x2800, 0x2900, 0x3000, 0x3100,
                                                    0x3200, 0x3300, 0x3600}));
    for (const std::uint16_t release : releases) {
        EXPECT_TRUE(familyFromBcd(release, 3).has_value()) << std::hex << release;
    }
}

const ChipFamily kNewerFamilies[] = {
    ChipFamily::FT2233HP, ChipFamily::FT4233HP, ChipFamily::FT2232HP, ChipFamily::FT4232HP,
    ChipFamily::FT233HP,  ChipFamily::FT232HP,  ChipFamily::FT4232HA};

class NewerFamily : public testing::TestWithParam<ChipFamily> {};

INSTANTIATE_TEST_SUITE_P(Families, NewerFamily, testing::ValuesIn(kNewerFamilies),
                         [](const auto& info) { return std::string(chipTypeName(info.param)); });

Bytes image(std::size_t size) {
    return test::ImageBuilder(size, size == 256 ? 0x9A : 0x1A)
        .ids(0x1209, 0x0003)
        .strings("Maker", "HA Dual", "HA000001")
        .byte(0x0A, 0x08)
        .sealed();
}

Bytes twice(const Bytes& half) {
    Bytes raw = half;
    raw.insert(raw.end(), half.begin(), half.end());
    return raw;
}

// A 93C46 (the halves of a 128-word read repeat) holds 64 words, a larger part 128, each
// with its checksum in the last word; what either holds is read, nothing is written.
TEST_P(NewerFamily, ReadsTheHFamiliesLayoutsAndWritesNone) {
    const ChipFamily family = GetParam();
    EXPECT_EQ(eepromReadSize(family), kRawReadSize);

    const std::optional<EepromPlan> small = eepromPlan(family, twice(image(128)));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->part, EepromPart::Words64);
    EXPECT_EQ(small->layout, (EepromLayout{128, ChecksumRule{0x3F}}));
    EXPECT_FALSE(small->writable);

    const std::optional<EepromPlan> large = eepromPlan(family, image(256));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->part, EepromPart::Larger);
    EXPECT_EQ(large->layout, (EepromLayout{256, ChecksumRule{0x7F}}));
    EXPECT_EQ(large->otherLayout, std::nullopt) << "one reading per part, no guess between two";
    EXPECT_FALSE(large->writable);

    EXPECT_TRUE(eepromLayouts(family, true).empty());
}

TEST_P(NewerFamily, DecodesThePairAndTheStringsEveryLayoutShares) {
    for (const std::size_t size : {128u, 256u}) {
        const DecodeResult decoded = decodeEeprom(GetParam(), image(size));
        const EepromContents* contents = std::get_if<EepromContents>(&decoded);
        ASSERT_NE(contents, nullptr) << size;
        EXPECT_EQ(contents->fields.VendorId, 0x1209);
        EXPECT_EQ(contents->fields.ProductId, 0x0003);
        EXPECT_EQ(contents->manufacturer, "Maker");
        EXPECT_EQ(contents->description, "HA Dual");
        EXPECT_EQ(contents->serialNumber, "HA000001");
    }
}

// A checksum that holds under neither reading is no image: the read refuses, as for any
// family, rather than take the header of an image it cannot check.
TEST_P(NewerFamily, RefusesAnImageWhoseChecksumFails) {
    Bytes bad = image(256);
    bad[0x40] ^= 0x01;
    EXPECT_EQ(judgeEeprom(GetParam(), bad), EepromImageState::Invalid);
    const DecodeResult decoded = decodeEeprom(GetParam(), bad);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded));
    EXPECT_EQ(std::get<DecodeError>(decoded), DecodeError::BadChecksum);
    EXPECT_EQ(judgeEeprom(GetParam(), image(256)), EepromImageState::Valid);
}

// A chip without a valid image is not rescued either: the write would be one of a layout
// no image has shown.
TEST_P(NewerFamily, IsNotRescued) {
    for (const Bytes& raw : {Bytes(256, 0xFF), [] {
                                 Bytes cut = image(256);
                                 cut[0x40] ^= 0x01;
                                 return cut;
                             }()}) {
        const auto planned = planRescue(GetParam(), raw, image(256));
        ASSERT_TRUE(std::holds_alternative<RescueRefusal>(planned));
        EXPECT_EQ(std::get<RescueRefusal>(planned), RescueRefusal::PartNotWritten);
    }
}

} // namespace
} // namespace rarizoz::d2xx

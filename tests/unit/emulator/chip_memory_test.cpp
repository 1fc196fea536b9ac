// What an emulated chip holds for the bytes of its image file, and what it
// takes from its EEPROM at enumeration. Pure.
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

struct FileCase {
    const char* name;
    ChipModel model;
    std::size_t fileSize;
    // The EEPROM, from the file's bytes (counting(fileSize)).
    Bytes (*eeprom)(const Bytes& file);
    std::size_t ownDataFrom; // the file's own-data bytes: [ownDataFrom, fileSize)
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipMemoryFromFile : public testing::TestWithParam<FileCase> {};

// An FT232R's read of 128 words is its 64-word EEPROM and then its own data;
// any other file is what was written into the part from address 0, wrapping
// past its end.
INSTANTIATE_TEST_SUITE_P(
    Files, ChipMemoryFromFile,
    testing::Values(FileCase{"Ft232rEeprom", ChipType::FT232R, 128,
                             [](const Bytes& f) { return f; }, 128},
                    FileCase{"Ft232rReadOf128Words", ChipType::FT232R, 256,
                             [](const Bytes& f) { return slice(f, 0, 128); }, 128},
                    FileCase{"Ft232rOtherSizeWraps", ChipType::FT232R, 200,
                             [](const Bytes& f) {
                                 Bytes e = slice(f, 0, 128);
                                 std::copy(f.begin() + 128, f.end(), e.begin());
                                 return e;
                             },
                             200},
                    FileCase{"Ft232rLongerWraps", ChipType::FT232R, 384,
                             [](const Bytes& f) { return slice(f, 256, 384); }, 384},
                    FileCase{"A93C46TakesNoOwnData", ChipModel(ChipType::FT232BM, EepromPart::C46),
                             256, [](const Bytes& f) { return slice(f, 128, 256); }, 256},
                    FileCase{"Ft240xWholeMemory", ChipType::FT240X, 2048,
                             [](const Bytes& f) { return f; }, 2048},
                    FileCase{"Ft230xConfigurationOnly", ChipType::FT230X, 256,
                             [](const Bytes& f) {
                                 Bytes e = f;
                                 e.resize(2048, 0xFF);
                                 return e;
                             },
                             256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ChipMemoryFromFile, HoldsTheEepromAndTheChipsOwnData) {
    const FileCase& c = GetParam();
    const Bytes file = counting(c.fileSize);
    EXPECT_EQ(eepromFromFile(c.model, file), c.eeprom(file));
    EXPECT_EQ(ownDataFromFile(c.model, file), slice(file, c.ownDataFrom, c.fileSize));
}

// A published FT232R read: its own data in words 64-127 ends in a zero word,
// which as an EEPROM would be a wrong checksum and a blank chip.
TEST(ChipMemoryFromFile, AnFt232rReadOf128WordsEnumeratesWithItsEeprom) {
    const ChipIdentity identity{0x1209, 0x7001, "Maker", "Widget", "MK000001"};
    Bytes file = buildImage(ChipType::FT232R, identity);
    const Bytes ownData = counting(128);
    file.insert(file.end(), ownData.begin(), ownData.end());
    file.back() = 0;
    file[file.size() - 2] = 0;
    EXPECT_EQ(
        enumerationFromImage(ChipType::FT232R, eepromFromFile(ChipType::FT232R, file)).identity,
        identity);
}

struct PointerCase {
    const char* name;
    ChipModel model;
};

void PrintTo(const PointerCase& c, std::ostream* os) {
    *os << c.name;
}

class StringPointer : public testing::TestWithParam<PointerCase> {};

// A chip finds a string at its pointer's offset within the configuration area:
// in a 64-word area the pointer's top bit (0x96 for 0x16, as FTDI's tools store
// it) is no part of the offset, and neither is its absence.
TEST_P(StringPointer, TopBitIsNoPartOfTheOffset) {
    const ChipModel& model = GetParam().model;
    const ChipIdentity identity{0x1209, 0x7001, "Maker", "Widget", "MK000001"};
    Bytes image = buildImage(model, identity);
    for (const std::size_t pointer : {0x0E, 0x10, 0x12}) {
        image[pointer] &= 0x7F;
    }
    storeChipChecksum(model, image);
    EXPECT_EQ(enumerationFromImage(model, image).identity, identity);
}

INSTANTIATE_TEST_SUITE_P(Models, StringPointer,
                         testing::Values(PointerCase{"Ft232r", ChipType::FT232R},
                                         PointerCase{"Ft232bmOn93C46", ChipType::FT232BM},
                                         PointerCase{"Ft2232cOn93C46", ChipType::FT2232C},
                                         PointerCase{"Ft2232hOn93C46", ChipModel(ChipType::FT2232H,
                                                                                 EepromPart::C46)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

// EEPROM images as the emulated chips hold them: building, and what a chip
// enumerates with for a given image. Pure; no bus.
#include "platform/d2xx/eeprom_checksum.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace rarizoz::emulator {
namespace {

struct TypeFacts {
    const char* name;
    ChipType type;
    std::uint16_t bcdDevice;
    int channels;
    EepromPart usualPart;
    ChipIdentity defaults;
};

void PrintTo(const TypeFacts& facts, std::ostream* os) {
    *os << facts.name;
}

const TypeFacts kTypes[] = {
    {"FT232R",
     ChipType::FT232R,
     0x0600,
     1,
     EepromPart::Internal,
     {0x0403, 0x6001, "FTDI", "FT232R USB UART", ""}},
    {"FT232BM",
     ChipType::FT232BM,
     0x0400,
     1,
     EepromPart::C46,
     {0x0403, 0x6001, "FTDI", "USB <-> Serial", ""}},
    {"FT2232C",
     ChipType::FT2232C,
     0x0500,
     2,
     EepromPart::C46,
     {0x0403, 0x6010, "FTDI", "Dual RS232", ""}},
    {"FT2232H",
     ChipType::FT2232H,
     0x0700,
     2,
     EepromPart::C56,
     {0x0403, 0x6010, "FTDI", "Dual RS232-HS", ""}},
    {"FT4232H",
     ChipType::FT4232H,
     0x0800,
     4,
     EepromPart::C56,
     {0x0403, 0x6011, "FTDI", "Quad RS232-HS", ""}},
    {"FT232H",
     ChipType::FT232H,
     0x0900,
     1,
     EepromPart::C56,
     {0x0403, 0x6014, "FTDI", "Single RS232-HS", ""}},
    {"FT230X",
     ChipType::FT230X,
     0x1000,
     1,
     EepromPart::Internal,
     {0x0403, 0x6015, "FTDI", "FT230X Basic UART", ""}},
    {"FT240X",
     ChipType::FT240X,
     0x1000,
     1,
     EepromPart::Internal,
     {0x0403, 0x6015, "FTDI", "FT240X USB FIFO", ""}},
};

class ChipTypeFacts : public ::testing::TestWithParam<TypeFacts> {};

TEST_P(ChipTypeFacts, NameBcdChannelsUsualPartAndDefaults) {
    const auto& facts = GetParam();
    ASSERT_EQ(parseChipType(facts.name), facts.type);
    EXPECT_EQ(chipTypeName(facts.type), facts.name);
    EXPECT_EQ(chipBcdDevice(facts.type), facts.bcdDevice);
    EXPECT_EQ(chipChannels(facts.type), facts.channels);
    EXPECT_EQ(ChipModel(facts.type), ChipModel(facts.type, facts.usualPart));
    EXPECT_EQ(modelName(ChipModel(facts.type)), facts.name);
    EXPECT_EQ(defaultIdentity(facts.type), facts.defaults);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ChipTypeFacts, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmulatorChipTypeNames, UnknownNamesAreRejected) {
    for (const char* name : {"", "ft232r", "FT232", "FT4232", "FT230x", "FT232R "}) {
        EXPECT_FALSE(parseChipType(name).has_value()) << name;
    }
}

// The chips with their own memory carry nothing else; the others any of the
// three Microwire parts.
TEST(EmulatorEepromParts, EachTypeTakesTheMemoryItsFamilyReads) {
    for (const auto& facts : kTypes) {
        SCOPED_TRACE(facts.name);
        const bool internal = facts.usualPart == EepromPart::Internal;
        EXPECT_EQ(partFits(facts.type, EepromPart::Internal), internal);
        for (const auto part : {EepromPart::C46, EepromPart::C56, EepromPart::C66}) {
            EXPECT_EQ(partFits(facts.type, part), !internal) << eepromPartName(part);
        }
    }
    EXPECT_EQ(parseEepromPart("93C46"), EepromPart::C46);
    EXPECT_EQ(parseEepromPart("93C56"), EepromPart::C56);
    EXPECT_EQ(parseEepromPart("93C66"), EepromPart::C66);
    EXPECT_FALSE(parseEepromPart("93C86"));
    EXPECT_FALSE(parseEepromPart("internal"));
    EXPECT_EQ(modelName(ChipModel(ChipType::FT232H, EepromPart::C66)), "FT232H:93C66");
}

using test::ModelFacts;

const auto& kModels = test::modelFacts();

std::string nameOf(const ::testing::TestParamInfo<ModelFacts>& info) {
    return test::testName(info.param.model);
}

TEST(EmulatorModels, TheFactsCoverEveryModel) {
    std::vector<ChipModel> listed;
    for (const auto& facts : kModels) {
        listed.push_back(facts.model);
    }
    EXPECT_EQ(listed, test::allModels());
}

const ChipIdentity kIdentities[] = {
    {0x1209, 0x0001, "VIR Labs", "Rarizoz Test Adapter", "RZ000001"},
    {0x0403, 0x6001, "FTDI", "FT232R USB UART", ""},
    {0xFFFF, 0x0000, "Müller & Söhne", "Prüfgerät ✓ 𝄞", "Ä1"},
    {0x0000, 0xFFFF, "", "", "X"},
};

class ImageRoundTrip : public ::testing::TestWithParam<std::tuple<ModelFacts, ChipIdentity>> {};

TEST_P(ImageRoundTrip, ChipEnumeratesWithTheBuiltIdentity) {
    const auto [facts, identity] = GetParam();
    const auto image = buildImage(facts.model, identity);

    ASSERT_EQ(image.size(), facts.imageSize);
    ASSERT_EQ(chipImageSize(facts.model), facts.imageSize);
    EXPECT_FALSE(d2xx::isBlank(image));
    EXPECT_EQ(image[2] | (image[3] << 8), identity.vendorId);
    EXPECT_EQ(image[4] | (image[5] << 8), identity.productId);
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(facts.configSize),
                            image.end(), [](std::uint8_t b) { return b == 0xFF; }))
        << "the rest of the part stays erased";
    auto resealed = image;
    resealed[facts.checksumAt] ^= 0xFF;
    resealed[facts.checksumAt + 1] ^= 0xFF;
    storeChipChecksum(facts.model, resealed);
    EXPECT_EQ(resealed, image) << "the checksum sits at 0x" << std::hex << facts.checksumAt;
    EXPECT_EQ(identityFromImage(facts.model, image), identity);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ImageRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::ValuesIn(kIdentities)));

class ModelImage : public ::testing::TestWithParam<ModelFacts> {};

// Each string descriptor, found through the pointer table the way the chip
// and libftdi1 find it: position = stored offset & (area - 1), length from the
// table, the 0x80 bit set in the stored offset.
TEST_P(ModelImage, PointerTableLocatesEachStringDescriptor) {
    const auto& facts = GetParam();
    const auto identity = test::sampleIdentity("SER");
    const auto image = buildImage(facts.model, identity);
    const std::string texts[] = {identity.manufacturer, identity.description, identity.serial};
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t stored = image[0x0E + 2 * i];
        const std::uint8_t length = image[0x0F + 2 * i];
        EXPECT_EQ(stored & 0x80, 0x80);
        const std::size_t at = stored & (facts.configSize - 1);
        ASSERT_LE(at + length, facts.checksumAt);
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

TEST_P(ModelImage, NoSerialLeavesItsPointerEmptyAndTheOptionOff) {
    const auto image = buildImage(GetParam().model, test::sampleIdentity(""));
    EXPECT_EQ(image[0x12], 0);
    EXPECT_EQ(image[0x13], 0);
    EXPECT_EQ(image[0x0A] & 0x08, 0);
}

// A changed word the checksum covers makes the chip take its defaults; one it
// leaves out, or one past the checksum word, changes nothing it enumerates
// with.
TEST_P(ModelImage, ChecksumCoversTheFamilysWords) {
    const auto& facts = GetParam();
    const auto identity = test::sampleIdentity();
    const auto image = buildImage(facts.model, identity);
    const std::size_t checksumWord = facts.checksumAt / 2;
    for (std::size_t word = 0; word < image.size() / 2; ++word) {
        if (word == checksumWord) {
            continue;
        }
        auto changed = image;
        changed[2 * word] ^= 0x01;
        const bool covered =
            word < checksumWord && !(word >= facts.skippedFrom && word < facts.skippedTo);
        EXPECT_EQ(identityFromImage(facts.model, changed),
                  covered ? defaultIdentity(facts.model.type) : identity)
            << "word 0x" << std::hex << word;
    }
}

TEST_P(ModelImage, FullStringsAcceptedOneMoreCharacterRejected) {
    const auto& facts = GetParam();
    const std::size_t each = facts.stringCapacity / 3;
    ChipIdentity identity{0x1209, 0x0002, std::string(each, 'm'), std::string(each, 'd'),
                          std::string(facts.stringCapacity - 2 * each, 's')};
    const auto image = buildImage(facts.model, identity);
    EXPECT_EQ(identityFromImage(facts.model, image), identity);

    identity.description += "d";
    EXPECT_THROW(buildImage(facts.model, identity), std::invalid_argument);
}

TEST_P(ModelImage, UserAreaMustFitAfterTheStrings) {
    const auto& facts = GetParam();
    const auto identity = test::sampleIdentity();
    const std::size_t used = 6 + 2 * (identity.manufacturer.size() + identity.description.size() +
                                      identity.serial.size());
    const std::size_t free = 2 * facts.stringCapacity + 6 - used;
    EXPECT_NO_THROW(buildImage(facts.model, identity, std::vector<std::uint8_t>(free, 0xA5)));
    EXPECT_THROW(buildImage(facts.model, identity, std::vector<std::uint8_t>(free + 1, 0xA5)),
                 std::invalid_argument);
}

TEST_P(ModelImage, UserAreaSitsRightAfterTheLastStringInsideTheChecksum) {
    const auto& facts = GetParam();
    const std::vector<std::uint8_t> marker{0xDE, 0xAD, 0xBE, 0xEF};
    const auto identity = test::sampleIdentity();
    const auto image = buildImage(facts.model, identity, marker);
    const std::size_t serialAt = image[0x12] & (facts.configSize - 1);
    const std::size_t end = serialAt + image[0x13];
    ASSERT_TRUE(std::equal(marker.begin(), marker.end(), image.begin() + end));
    EXPECT_EQ(identityFromImage(facts.model, image), identity);
    auto changed = image;
    changed[end] ^= 0x01;
    EXPECT_EQ(identityFromImage(facts.model, changed), defaultIdentity(facts.model.type));
}

// Lengths that claim more than the descriptor holds are read on with the
// address wrap of the configuration area, never past the image.
TEST_P(ModelImage, OverlongLengthsStayInsideTheImage) {
    const auto& facts = GetParam();
    const auto identity = test::sampleIdentity();
    auto image = buildImage(facts.model, identity);
    image[0x11] = 0xFE;
    image[0x13] = 0xFF;
    storeChipChecksum(facts.model, image);
    const auto decoded = identityFromImage(facts.model, image);
    EXPECT_EQ(decoded.manufacturer, identity.manufacturer);
    EXPECT_EQ(decoded.description.rfind(identity.description, 0), 0u);
    EXPECT_GT(decoded.description.size(), identity.description.size());
    EXPECT_EQ(decoded.serial.rfind(identity.serial, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ModelImage, ::testing::ValuesIn(kModels), nameOf);

TEST(EmulatorImageStrings, MalformedUtf8IsRejected) {
    ChipIdentity identity = test::sampleIdentity();
    identity.serial = "\xC3\x28";
    EXPECT_THROW(buildImage(ChipType::FT232R, identity), std::invalid_argument);
}

enum class Damage { Blank, Zeroed, ChecksumWrong, TooShort, TooLong, Empty, OtherModelsSize };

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
    {"OtherModelsSize", Damage::OtherModelsSize},
};

std::vector<std::uint8_t> damaged(const ChipModel& model, Damage damage) {
    auto image = buildImage(model, test::sampleIdentity());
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
    case Damage::OtherModelsSize:
        image = buildImage(chipImageSize(model) == 128 ? ChipModel(ChipType::FT2232H)
                                                       : ChipModel(ChipType::FT232R),
                           test::sampleIdentity());
        break;
    }
    return image;
}

class InvalidImage : public ::testing::TestWithParam<std::tuple<ModelFacts, DamageCase>> {};

TEST_P(InvalidImage, ChipEnumeratesWithItsTypesDefaults) {
    const auto [facts, damage] = GetParam();
    EXPECT_EQ(identityFromImage(facts.model, damaged(facts.model, damage.damage)),
              defaultIdentity(facts.model.type));
}

INSTANTIATE_TEST_SUITE_P(Emulator, InvalidImage,
                         ::testing::Combine(::testing::ValuesIn(kModels),
                                            ::testing::ValuesIn(kDamage)),
                         [](const auto& info) {
                             return test::testName(std::get<0>(info.param).model) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(EmulatorImageOptions, SerialCountsOnlyWhenTheImageEnablesIt) {
    auto image = buildImage(ChipType::FT232R, test::sampleIdentity("SN42"));
    image[0x0A] &= static_cast<std::uint8_t>(~0x08);
    storeChipChecksum(ChipType::FT232R, image);
    EXPECT_EQ(identityFromImage(ChipType::FT232R, image).serial, "");
}

std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t from) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(from + i);
    }
    return bytes;
}

// The file is what was written into the part from address 0: a short one
// leaves the rest erased, a long one ran on through the address wrap.
TEST(EmulatorImageFile, IsWhatAWriteFromAddressZeroLeftInThePart) {
    const ChipModel small(ChipType::FT2232H, EepromPart::C46);
    EXPECT_EQ(eepromFromFile(small, counting(128, 0)), counting(128, 0));

    auto twoHalves = counting(128, 0);
    const auto upper = counting(128, 0x80);
    twoHalves.insert(twoHalves.end(), upper.begin(), upper.end());
    EXPECT_EQ(eepromFromFile(small, twoHalves), upper) << "the later half overwrote the first";

    auto shortFile = counting(5, 1);
    auto expected = std::vector<std::uint8_t>(512, 0xFF);
    std::copy(shortFile.begin(), shortFile.end(), expected.begin());
    EXPECT_EQ(eepromFromFile(ChipModel(ChipType::FT232H, EepromPart::C66), shortFile), expected);
    EXPECT_EQ(eepromFromFile(ChipType::FT230X, {}), std::vector<std::uint8_t>(2048, 0xFF));
}

// An image made for another part size is what a real chip meets after a tool
// sized its EEPROM wrongly. A 93C56 image in a 93C46 keeps only its upper
// half: the chip takes its defaults. A 93C46 image in a 93C56 is followed by
// erased words, and those keep its checksum right (folding the checksum word
// in gives 0, and an even number of 0xFFFF words more gives 0xFFFF again):
// the chip takes its IDs, but looks for its strings in the erased half.
TEST(EmulatorImageFile, AnImageForAnotherPartSizeIsReadByTheChipsOwnRule) {
    const ChipModel small(ChipType::FT2232H, EepromPart::C46);
    const ChipModel large(ChipType::FT2232H, EepromPart::C56);
    const auto identity = test::sampleIdentity();
    EXPECT_EQ(identityFromImage(small, eepromFromFile(small, buildImage(large, identity))),
              defaultIdentity(ChipType::FT2232H));

    const auto inLarge =
        identityFromImage(large, eepromFromFile(large, buildImage(small, identity)));
    EXPECT_EQ(inLarge.vendorId, identity.vendorId);
    EXPECT_EQ(inLarge.productId, identity.productId);
    std::string erased; // U+FFFF for each character the length byte promises
    for (std::size_t i = 0; i < identity.description.size(); ++i) {
        erased += "\xEF\xBF\xBF";
    }
    EXPECT_EQ(inLarge.description, erased);
}

} // namespace
} // namespace rarizoz::emulator

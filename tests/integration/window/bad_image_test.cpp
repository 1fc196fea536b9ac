// EEPROM contents a chip may really hold, through the listing, a click on its row and a
// change: the status each gives, and no write but the one the user confirmed over a record
// that passed every check. On every model, and on chips at the newer families' release
// numbers, which a change never writes.
#include "tests/integration/window/window_fixture.hpp"

#include "device/D2XXUnit.hpp"
#include "ui/vid_pid_change.hpp"

#include <functional>

namespace rarizoz::window::test {
namespace {

using emulator::Request;

const ChipIdentity kIdentity{0x1209, 0x0001, "Maker", "Widget", "BI000001"};

constexpr std::size_t kStringPointers[] = {0x0E, 0x10, 0x12};

// A chip at another release number keeps its image as its type does.
std::size_t checksumAt(const ChipModel& model) {
    for (const emulator::test::ModelFacts& facts : emulator::test::modelFacts()) {
        if (facts.model.type == model.type && facts.model.eeprom == model.eeprom) {
            return facts.checksumAt;
        }
    }
    ADD_FAILURE() << "no facts for " << emulator::modelName(model);
    return 0;
}

Bytes sealed(const ChipModel& model, Bytes image) {
    emulator::storeChipChecksum(model, image);
    return image;
}

struct BadImage {
    const char* name;
    std::function<Bytes(const ChipModel&)> image;
    // The suffix of the read's error dialog, or empty when the image reads.
    const char* readError;
    // Only for chips of this EEPROM size; 0: every model.
    std::size_t onlyForSize = 0;
};

const BadImage kBadImages[] = {
    {"Blank", [](const ChipModel& model) { return Bytes(emulator::chipImageSize(model), 0xFF); },
     " - EEPROM not programmed..."},
    {"AllZero", [](const ChipModel& model) { return Bytes(emulator::chipImageSize(model), 0x00); },
     " - EEPROM read failed..."},
    {"WrongChecksum",
     [](const ChipModel& model) {
         Bytes image = emulator::buildImage(model, kIdentity);
         image[checksumAt(model)] ^= 0x01;
         return image;
     },
     " - EEPROM read failed..."},
    {"StringsOutsideTheImage",
     [](const ChipModel& model) {
         Bytes image = emulator::buildImage(model, kIdentity);
         std::uint8_t pointer = 0xFF;
         for (const std::size_t at : kStringPointers) {
             image[at] = pointer--;
             image[at + 1] = 0x40;
         }
         return sealed(model, image);
     },
     ""},
    {"LengthsOf255",
     [](const ChipModel& model) {
         Bytes image = emulator::buildImage(model, kIdentity);
         for (const std::size_t at : kStringPointers) {
             image[at + 1] = 0xFF;
         }
         return sealed(model, image);
     },
     ""},
    {"OddLengths",
     [](const ChipModel& model) {
         Bytes image = emulator::buildImage(model, kIdentity);
         for (const std::size_t at : kStringPointers) {
             image[at + 1] |= 0x01;
         }
         return sealed(model, image);
     },
     ""},
    {"BytesBeyondAscii",
     [](const ChipModel& model) {
         return emulator::buildImage(model,
                                     {0x1209, 0x0001, "Müller & Söhne", "Gerät ☃ Ω", "ÄÖ123456"});
     },
     ""},
    {"AllStringsEmpty",
     [](const ChipModel& model) {
         return emulator::buildImage(model, {0x1209, 0x0001, "", "", ""});
     },
     ""},
    {"LargeImageOnSmallChip",
     [](const ChipModel&) { return emulator::buildImage(ChipType::FT2232H, kIdentity); },
     " - EEPROM read failed...", 128},
};

struct BadImageCase {
    BadImage image;
    ChipModel model;
};

void PrintTo(const BadImageCase& c, std::ostream* os) {
    *os << c.image.name << " on " << emulator::modelName(c.model);
}

std::vector<BadImageCase> badImageCases() {
    std::vector<BadImageCase> cases;
    std::vector<ChipModel> models = emulator::test::allModels();
    for (const ChipModel& model : emulator::test::newerFamilyModels()) {
        models.push_back(model);
    }
    for (const BadImage& image : kBadImages) {
        for (const ChipModel& model : models) {
            if (image.onlyForSize == 0 || image.onlyForSize == emulator::chipImageSize(model)) {
                cases.push_back({image, model});
            }
        }
    }
    return cases;
}

class BadImageTest : public WindowTest, public testing::WithParamInterface<BadImageCase> {};

TEST_P(BadImageTest, ListsReadsAndChangesOnlyWhatPassesEveryCheck) {
    const BadImageCase& param = GetParam();
    const Bytes image = param.image.image(param.model);
    Chip& chip = plugImage(param.model, image);
    const Bytes before = chip.eeprom();
    openWindow();

    const std::vector<QStringList> listed = rows();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(emulator::chipChannels(param.model.type)));
    for (const QStringList& row : listed) {
        EXPECT_EQ(row.size(), 3);
    }

    const std::vector<SeenDialog> click = clickRow(0);
    const bool readable = std::string(param.image.readError).empty();
    if (readable) {
        EXPECT_TRUE(click.empty()) << describe(click);
        EXPECT_TRUE(Unit1::DeviceSelected);
        EXPECT_EQ(form().vid->text(),
                  Unit1::hexId(static_cast<std::uint16_t>(before[2] | before[3] << 8)));
        EXPECT_EQ(form().pid->text(),
                  Unit1::hexId(static_cast<std::uint16_t>(before[4] | before[5] << 8)));
    } else {
        ASSERT_EQ(click.size(), 1u) << describe(click);
        EXPECT_TRUE(isError(click[0]));
        EXPECT_EQ(click[0].message, QStringLiteral("FT_EE_Read ") + param.image.readError);
        EXPECT_FALSE(Unit1::DeviceSelected);
        EXPECT_EQ(form().vid->text(), QStringLiteral("0000"));
        EXPECT_EQ(form().pid->text(), QStringLiteral("0000"));
    }

    // Not confirmed: nothing is opened, nothing written.
    chip.resetCounters();
    const std::vector<SeenDialog> refused = pressChange({Answer::click(QStringLiteral("&Nein"))});
    EXPECT_EQ(refused.size(), 1u) << describe(refused);
    EXPECT_EQ(chip.transferCount(), 0u);

    const std::vector<SeenDialog> change = pressChange({Answer::click(QStringLiteral("&Ja"))});
    ASSERT_EQ(change.size(), 2u) << describe(change);
    if (readable && writeRefused(param.model)) {
        EXPECT_EQ(change[1].message, QStringLiteral("FT_EE_Program - Other error ..."));
        EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
        EXPECT_EQ(chip.eeprom(), before);
    } else if (readable) {
        EXPECT_TRUE(isDone(change[1])) << describe(change);
        EXPECT_EQ(chip.eeprom(), withFtdiIds(param.model, before));
    } else {
        EXPECT_EQ(change[1].message, kNoSelectionText);
        EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
        EXPECT_EQ(chip.eeprom(), before);
    }
    // The file holds what the chip holds, or what it was given when nothing was written.
    EXPECT_EQ(emulator::test::readFile(chip.imageFile()), readable ? chip.eeprom() : image);
}

INSTANTIATE_TEST_SUITE_P(Images, BadImageTest, testing::ValuesIn(badImageCases()),
                         [](const auto& info) {
                             return std::string(info.param.image.name) + "_" +
                                    emulator::test::testName(info.param.model);
                         });

} // namespace
} // namespace rarizoz::window::test

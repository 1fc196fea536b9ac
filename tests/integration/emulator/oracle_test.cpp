// libftdi1's EEPROM decoder and builder as an outside witness of each
// family's layout, size and checksum rule: what the emulated chips hold,
// libftdi1 decodes; what libftdi1 builds and writes, the emulated chips take.
// Where the two part (FT232BM and FT2232C on a 93C56 or 93C66: libftdi1 takes
// 128 words of configuration, these chips read 64), the tests pin libftdi1's
// reading, so that a change on either side shows. Their checksums agree as
// long as the spare words are erased (a valid 64-word image folds to 0 at its
// checksum word, and an odd number of erased words more give 0xFFFF, the
// erased word 0x7F); their string offsets never do.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ModelFacts;

const ChipIdentity kIdentity{0x1209, 0x0001, "VIR Labs", "Rarizoz Test Adapter", "RZ000001"};

bool libftdiAgrees(const ModelFacts& facts) {
    return facts.libftdiSize == facts.configSize;
}

std::vector<ModelFacts> agreeingModels() {
    std::vector<ModelFacts> models;
    for (const auto& facts : test::modelFacts()) {
        if (libftdiAgrees(facts)) {
            models.push_back(facts);
        }
    }
    return models;
}

int eepromValue(ftdi_context* ftdi, ftdi_eeprom_value name) {
    int value = -1;
    EXPECT_EQ(ftdi_get_eeprom_value(ftdi, name, &value), 0) << name;
    return value;
}

class LibftdiOracle : public test::EmulatedBusTest,
                      public ::testing::WithParamInterface<ModelFacts> {
protected:
    // A chip of the model holding the sample image, and libftdi1 on it after
    // a full read.
    test::Ftdi plugAndRead(const ChipModel& model) {
        chip_ = &plugImage(model, buildImage(model, kIdentity));
        auto ftdi = test::openFtdi(chip_->busNumber(), chip_->deviceAddress());
        if (ftdi && ftdi->usb_dev) {
            EXPECT_EQ(ftdi_read_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
        }
        return ftdi;
    }

    Chip* chip_ = nullptr;
};

class LibftdiOracleEveryModel : public LibftdiOracle {};

TEST_P(LibftdiOracleEveryModel, DecoderReadsTheChipsImage) {
    const auto& facts = GetParam();
    auto ftdi = plugAndRead(facts.model);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(eepromValue(ftdi.get(), VENDOR_ID), kIdentity.vendorId);
    EXPECT_EQ(eepromValue(ftdi.get(), PRODUCT_ID), kIdentity.productId);
    EXPECT_EQ(eepromValue(ftdi.get(), USE_SERIAL), 1);
    EXPECT_EQ(eepromValue(ftdi.get(), MAX_POWER), 90);
    EXPECT_EQ(eepromValue(ftdi.get(), CHIP_SIZE), static_cast<int>(facts.libftdiSize));
    if (facts.model.eeprom != EepromPart::Internal && facts.model.type != ChipType::FT232BM) {
        EXPECT_EQ(eepromValue(ftdi.get(), CHIP_TYPE), eepromPartTypeByte(facts.model.eeprom));
    }
    char manufacturer[64], product[64], serial[64];
    ASSERT_EQ(ftdi_eeprom_get_strings(ftdi.get(), manufacturer, 64, product, 64, serial, 64), 0);
    if (!libftdiAgrees(facts)) {
        // It takes the string offsets (stored with 0x80 added) as pointing
        // into the spare, erased half.
        EXPECT_EQ(std::string(manufacturer), std::string(kIdentity.manufacturer.size(), '\xFF'));
        return;
    }
    EXPECT_EQ(std::string(manufacturer), kIdentity.manufacturer);
    EXPECT_EQ(std::string(product), kIdentity.description);
    EXPECT_EQ(std::string(serial), kIdentity.serial);
}

// libftdi1 builds an image for the family and the part (its EEPROM type
// value), and writes it; the chip, plugged in again, enumerates with it.
TEST_P(LibftdiOracleEveryModel, ChipTakesWhatLibftdiBuildsAndWrites) {
    const auto& facts = GetParam();
    auto ftdi = plugAndRead(facts.model);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(ftdi_eeprom_initdefaults(ftdi.get(), const_cast<char*>("Maker"),
                                       const_cast<char*>("Widget"), const_cast<char*>("SER1")),
              0);
    if (facts.model.eeprom != EepromPart::Internal) {
        ASSERT_EQ(
            ftdi_set_eeprom_value(ftdi.get(), CHIP_TYPE, eepromPartTypeByte(facts.model.eeprom)),
            0);
    }
    ASSERT_GE(ftdi_eeprom_build(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(eepromValue(ftdi.get(), CHIP_SIZE), static_cast<int>(facts.libftdiSize));

    chip_->resetCounters();
    ASSERT_EQ(ftdi_write_eeprom(ftdi.get()), 0) << ftdi_get_error_string(ftdi.get());
    // The FT-X's factory words 0x40..0x4F are not libftdi1's to write.
    const unsigned factoryWords = chipIsFtx(facts.model.type) ? 16 : 0;
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), facts.libftdiSize / 2 - factoryWords);
    ftdi.reset();

    const auto file = chip_->imageFile();
    bus_->unplug(*chip_);
    const Chip& again = bus_->plug(facts.model, file);
    const ChipIdentity built{0x0403, defaultIdentity(facts.model.type).productId, "Maker", "Widget",
                             "SER1"};
    EXPECT_EQ(again.identity(), libftdiAgrees(facts) ? built : defaultIdentity(facts.model.type));
}

INSTANTIATE_TEST_SUITE_P(Emulator, LibftdiOracleEveryModel, ::testing::ValuesIn(test::modelFacts()),
                         [](const auto& info) { return test::testName(info.param.model); });

std::vector<ModelFacts> disagreeingModels() {
    std::vector<ModelFacts> models;
    for (const auto& facts : test::modelFacts()) {
        if (!libftdiAgrees(facts)) {
            models.push_back(facts);
        }
    }
    return models;
}

class LibftdiOracleDisagreeing : public LibftdiOracle {};

// Data in the spare words past the chip's 64: the chip still takes its
// image, libftdi1 finds its checksum wrong.
TEST_P(LibftdiOracleDisagreeing, SpareWordsAreOutsideTheChipsChecksumButInsideLibftdis) {
    const auto& facts = GetParam();
    auto image = buildImage(facts.model, kIdentity);
    for (std::size_t i = facts.configSize; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const Chip& chip = plugImage(facts.model, image);
    EXPECT_EQ(chip.identity(), kIdentity);
    auto ftdi = test::openFtdi(chip.busNumber(), chip.deviceAddress());
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);
    EXPECT_EQ(eepromValue(ftdi.get(), CHIP_SIZE), 256);
    EXPECT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), -1) << "libftdi1 checks word 0x7F";
}

INSTANTIATE_TEST_SUITE_P(Emulator, LibftdiOracleDisagreeing,
                         ::testing::ValuesIn(disagreeingModels()),
                         [](const auto& info) { return test::testName(info.param.model); });

class LibftdiOracleAgreeing : public LibftdiOracle {};

// Word by word: libftdi1's decoder rejects a changed word exactly where the
// chip's checksum covers it.
TEST_P(LibftdiOracleAgreeing, DecoderChecksumCoversTheFamilysWords) {
    const auto& facts = GetParam();
    auto ftdi = plugAndRead(facts.model);
    ASSERT_TRUE(ftdi && ftdi->usb_dev);
    std::vector<std::uint8_t> read(256);
    ASSERT_EQ(ftdi_get_eeprom_buf(ftdi.get(), read.data(), 256), 0);
    const std::size_t checksumWord = facts.checksumAt / 2;
    std::string expected;
    std::string decoded;
    for (std::size_t word = 0; word < checksumWord; ++word) {
        auto changed = read;
        changed[2 * word] ^= 0x01;
        ASSERT_EQ(ftdi_set_eeprom_buf(ftdi.get(), changed.data(), 256), 0);
        decoded += ftdi_eeprom_decode(ftdi.get(), 0) == 0 ? '.' : 'X';
        expected += word >= facts.skippedFrom && word < facts.skippedTo ? '.' : 'X';
    }
    EXPECT_EQ(decoded, expected) << "X: a change the checksum catches";
}

INSTANTIATE_TEST_SUITE_P(Emulator, LibftdiOracleAgreeing, ::testing::ValuesIn(agreeingModels()),
                         [](const auto& info) { return test::testName(info.param.model); });

} // namespace
} // namespace rarizoz::emulator

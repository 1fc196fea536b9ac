// What the library offers a chip that lost its image, against emulated chips: the chips
// as devices, opening one by where it sits, its raw read, the rescue write, and the hook
// that hears how a write ended.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <algorithm>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

using emulator::Request;
// The part as the library tells it from a read; the emulator's EepromPart names the chip.
using LibraryPart = rarizoz::d2xx::EepromPart;

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "RS000001"};

// The image with its checksum word spoilt, as a write cut before that word leaves it.
Bytes cut(Bytes image, std::size_t imageSize) {
    image[imageSize - 1] ^= 0x5A;
    return image;
}

struct Finished {
    std::string serial;
    std::string chipType;
    FT_STATUS status;
};

class D2xxRescueTest : public D2xxTest {
protected:
    void SetUp() override {
        D2xxTest::SetUp();
        setBeforeEepromWrite([this](const ImageToReplace& replaced) {
            replaced_.emplace_back(replaced.image.begin(), replaced.image.end());
            replacedSerials_.emplace_back(replaced.serial);
            return true;
        });
        setAfterEepromWrite([this](const FinishedWrite& write) {
            finished_.push_back(
                Finished{std::string(write.serial), std::string(write.chipType), write.status});
        });
    }
    void TearDown() override {
        for (FT_HANDLE handle : handles_) {
            FT_Close(handle);
        }
        setBeforeEepromWrite({});
        setAfterEepromWrite({});
        D2xxTest::TearDown();
    }

    // The chips on the bus, or none when the listing fails the test.
    std::vector<ChipOnBus> chipsOnBus() {
        auto listed = listChipsOnBus();
        if (const FT_STATUS* status = std::get_if<FT_STATUS>(&listed)) {
            ADD_FAILURE() << "listChipsOnBus: " << *status;
            return {};
        }
        return std::get<std::vector<ChipOnBus>>(std::move(listed));
    }

    FT_HANDLE openAt(const std::string& portPath) {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(openByPortPath(portPath, &handle), FT_STATUS{FT_OK}) << portPath;
        handles_.push_back(handle);
        return handle;
    }

    // The port path of the only chip on the bus.
    std::string onlyPortPath() {
        const std::vector<ChipOnBus> chips = chipsOnBus();
        EXPECT_EQ(chips.size(), 1u);
        return chips.empty() ? std::string() : chips.front().portPath;
    }

    RawEeprom rawOf(FT_HANDLE handle) {
        auto read = readRawEeprom(handle);
        if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
            ADD_FAILURE() << "readRawEeprom: " << *status;
            return {};
        }
        return std::get<RawEeprom>(std::move(read));
    }

    std::vector<Bytes> replaced_;
    std::vector<std::string> replacedSerials_;
    std::vector<Finished> finished_;
    std::vector<FT_HANDLE> handles_;
};

TEST_F(D2xxRescueTest, ChipsAreListedOncePerDeviceWithWhereTheySit) {
    plugChip(ChipType::FT232R, kWidget);
    ChipIdentity dual = kWidget;
    dual.serial = "RS000002";
    plugChip(ChipType::FT2232H, dual);
    const std::vector<ChipOnBus> chips = chipsOnBus();
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].portPath, "1-1");
    EXPECT_EQ(chips[0].family, ChipFamily::FT232R);
    EXPECT_EQ(chips[0].serialNumber, "RS000001");
    EXPECT_EQ(chips[1].portPath, "1-2");
    EXPECT_EQ(chips[1].family, ChipFamily::FT2232H);
    EXPECT_EQ(chips[1].channels, 2);
    EXPECT_EQ(chips[1].serialNumber, "RS000002");
    EXPECT_EQ(chips[1].description, "Widget");
}

TEST_F(D2xxRescueTest, AChipOpenedByWhereItSitsTakesTheOtherCalls) {
    plugChip(ChipType::FT2232H, kWidget);
    const FT_HANDLE handle = openAt(onlyPortPath());
    EXPECT_EQ(FT_ResetDevice(handle), FT_STATUS{FT_OK});
    PreparedRecord record;
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.data().VendorId, 0x1209);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    handles_.clear();
}

TEST_F(D2xxRescueTest, NoChipWhereNoneSits) {
    plugChip(ChipType::FT232R, kWidget);
    bus().plugForeignDevice(0x046D, 0xC52B, 0x0600, "Mouse", "M1");
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(openByPortPath("1-9", &handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(openByPortPath("1-2", &handle), FT_STATUS{FT_DEVICE_NOT_FOUND}) << "a mouse";
    EXPECT_EQ(openByPortPath("", &handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(openByPortPath("1-1", nullptr), FT_STATUS{FT_INVALID_PARAMETER});
}

struct RawCase {
    const char* name;
    ChipModel model;
    Bytes (*contents)(const Bytes& image); // what the chip holds, from a valid image
    LibraryPart part;
    EepromImageState state;
};

void PrintTo(const RawCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxRawRead : public D2xxRescueTest, public testing::WithParamInterface<RawCase> {};

INSTANTIATE_TEST_SUITE_P(
    Chips, D2xxRawRead,
    testing::Values(RawCase{"Ft232r", ChipType::FT232R, [](const Bytes& i) { return i; },
                            LibraryPart::Internal, EepromImageState::Valid},
                    RawCase{"CutFt232r", ChipType::FT232R,
                            [](const Bytes& i) { return cut(i, 128); }, LibraryPart::Internal,
                            EepromImageState::Invalid},
                    RawCase{"Ft232bmOn93C46", ChipType::FT232BM, [](const Bytes& i) { return i; },
                            LibraryPart::Words64, EepromImageState::Valid},
                    RawCase{"CutFt2232hOn93C56", ChipType::FT2232H,
                            [](const Bytes& i) { return cut(i, 256); }, LibraryPart::Larger,
                            EepromImageState::Invalid},
                    RawCase{"BlankFt2232hOn93C56", ChipType::FT2232H,
                            [](const Bytes& i) { return Bytes(i.size(), 0xFF); },
                            LibraryPart::Words64, EepromImageState::Blank},
                    RawCase{"AllZeroFt230x", ChipType::FT230X,
                            [](const Bytes& i) { return Bytes(i.size(), 0x00); },
                            LibraryPart::Internal, EepromImageState::Blank}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxRawRead, GivesTheWordsAsTheyAreAndWhatTheyHold) {
    const RawCase& c = GetParam();
    const Bytes contents = c.contents(emulator::buildImage(c.model, kWidget));
    Chip& chip = bus().plug(c.model, writeImage("chip.img", contents));
    const FT_HANDLE handle = openAt(onlyPortPath());
    chip.resetCounters();
    const RawEeprom raw = rawOf(handle);
    EXPECT_EQ(raw.part, c.part);
    EXPECT_EQ(raw.state, c.state);
    ASSERT_EQ(raw.raw.size(),
              eepromReadSize(*familyFromBcd(emulator::chipBcdDevice(c.model.type), 1)));
    const Bytes held = chip.eeprom();
    for (std::size_t i = 0; i < raw.raw.size(); ++i) {
        ASSERT_EQ(raw.raw[i], held[i % held.size()]) << "byte " << i;
    }
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
}

struct RescueCase {
    const char* name;
    ChipModel model;
    std::size_t imageSize; // what the library reads as the chip's image
};

void PrintTo(const RescueCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxRescueEachModel : public D2xxRescueTest,
                            public testing::WithParamInterface<RescueCase> {};

INSTANTIATE_TEST_SUITE_P(
    Models, D2xxRescueEachModel,
    testing::Values(RescueCase{"FT232R", ChipType::FT232R, 128},
                    RescueCase{"FT232BM", ChipType::FT232BM, 128},
                    RescueCase{"FT2232C", ChipType::FT2232C, 128},
                    RescueCase{"FT2232H", ChipType::FT2232H, 256},
                    RescueCase{"FT4232H_93C46", ChipModel(ChipType::FT4232H, EepromPart::C46), 128},
                    RescueCase{"FT232H_93C66", ChipModel(ChipType::FT232H, EepromPart::C66), 256},
                    RescueCase{"FT230X", ChipType::FT230X, 256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxRescueEachModel, ACutChipTakesItsImageBackAndTheBackupGetsTheBrokenOne) {
    const RescueCase& c = GetParam();
    const Bytes original = emulator::buildImage(c.model, kWidget);
    const Bytes broken = cut(original, c.imageSize);
    Chip& chip = bus().plug(c.model, writeImage("chip.img", broken));
    const FT_HANDLE handle = openAt(onlyPortPath());
    const Bytes image(original.begin(),
                      original.begin() + static_cast<std::ptrdiff_t>(c.imageSize));

    EXPECT_EQ(rescueEepromImage(handle, image), RescueWriteResult{FT_STATUS{FT_OK}});
    EXPECT_EQ(chip.eeprom(), original);
    EXPECT_EQ(fileBytes(chip.imageFile()), original);
    ASSERT_EQ(replaced_.size(), 1u);
    EXPECT_EQ(replaced_[0],
              Bytes(broken.begin(), broken.begin() + static_cast<std::ptrdiff_t>(c.imageSize)));
    EXPECT_EQ(replacedSerials_[0], "") << "it enumerates without one";
    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_EQ(finished_[0].status, FT_STATUS{FT_OK});
    EXPECT_EQ(finished_[0].chipType,
              std::string(chipTypeName(*familyFromBcd(emulator::chipBcdDevice(c.model.type), 1))));

    // Once it holds its image, it is no rescue's any more.
    EXPECT_EQ(rescueEepromImage(handle, image), RescueWriteResult{RescueRefusal::ChipHoldsAnImage});
    EXPECT_EQ(finished_.size(), 1u);
}

TEST_F(D2xxRescueTest, AChipWithAnImageIsNeverRescued) {
    const Bytes original = emulator::buildImage(ChipType::FT232R, kWidget);
    Chip& chip = plugChip(ChipType::FT232R, kWidget);
    ChipIdentity other = kWidget;
    other.serial = "RS000009";
    const FT_HANDLE handle = openAt(onlyPortPath());
    chip.resetCounters();
    EXPECT_EQ(rescueEepromImage(handle, emulator::buildImage(ChipType::FT232R, other)),
              RescueWriteResult{RescueRefusal::ChipHoldsAnImage});
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip.eeprom(), original);
    EXPECT_TRUE(replaced_.empty());
    EXPECT_TRUE(finished_.empty());
}

TEST_F(D2xxRescueTest, ABlankChipTakesAnImageOfTheFamily) {
    const ChipModel model(ChipType::FT232H, EepromPart::C56);
    const Bytes image = emulator::buildImage(model, kWidget);
    Chip& chip = bus().plug(model, writeImage("blank.img", Bytes(256, 0xFF)));
    const FT_HANDLE handle = openAt(onlyPortPath());
    EXPECT_EQ(rescueEepromImage(handle, image), RescueWriteResult{FT_STATUS{FT_OK}});
    EXPECT_EQ(chip.eeprom(), image);
    ASSERT_EQ(replaced_.size(), 1u);
    EXPECT_EQ(replaced_[0], Bytes(256, 0xFF));
}

// A blank part cannot be told from a read: an image too large for it fails the verify,
// and the failed write puts the blank back.
TEST_F(D2xxRescueTest, AnImageLargerThanTheBlankPartIsPutBackToBlank) {
    const ChipModel model(ChipType::FT2232H, EepromPart::C46);
    Chip& chip = bus().plug(model, writeImage("blank.img", Bytes(128, 0xFF)));
    const FT_HANDLE handle = openAt(onlyPortPath());
    const Bytes larger = emulator::buildImage(ChipType::FT2232H, kWidget);
    ASSERT_EQ(larger.size(), 256u);
    EXPECT_EQ(rescueEepromImage(handle, larger),
              RescueWriteResult{FT_STATUS{FT_EEPROM_WRITE_FAILED}});
    EXPECT_EQ(chip.eeprom(), Bytes(128, 0xFF));
    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_EQ(finished_[0].status, FT_STATUS{FT_EEPROM_WRITE_FAILED});
}

TEST_F(D2xxRescueTest, AnImageThatDoesNotFitIsRefused) {
    const Bytes original = emulator::buildImage(ChipType::FT230X, kWidget);
    const Bytes broken = cut(original, 256);
    Chip& chip = bus().plug(ChipType::FT230X, writeImage("chip.img", broken));
    const FT_HANDLE handle = openAt(onlyPortPath());
    Bytes image(original.begin(), original.begin() + 256);
    image[0x80] ^= 0x01; // factory data of another chip
    storeChecksum(image, eepromLayout(ChipFamily::FTX, 256)->checksum);
    EXPECT_EQ(rescueEepromImage(handle, image), RescueWriteResult{RescueRefusal::OtherFactoryData});
    EXPECT_EQ(rescueEepromImage(handle, Bytes(original.begin(), original.begin() + 128)),
              RescueWriteResult{RescueRefusal::WrongSize});
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip.eeprom(), broken);
    EXPECT_TRUE(finished_.empty());
}

TEST_F(D2xxRescueTest, TheAfterWriteHookHearsAWriteThatMayHaveLeftTheChipHalfWritten) {
    Chip& chip = plugChip(ChipType::FT232R, kWidget);
    const FT_HANDLE handle = openBySerial("RS000001");
    // The EEPROM stops taking writes halfway: neither the change nor its restore lands.
    chip.failEepromWritesFrom(20);
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    record.data().VendorId = 0x0403;
    EXPECT_EQ(FT_EE_Program(handle, record.get()), kNotRestored);
    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_EQ(finished_[0].serial, "RS000001");
    EXPECT_EQ(finished_[0].chipType, "FT232R");
    EXPECT_EQ(finished_[0].status, kNotRestored);
}

TEST_F(D2xxRescueTest, NoAfterWriteCallWhenNothingWasToBeWritten) {
    plugChip(ChipType::FT232R, kWidget);
    const FT_HANDLE handle = openBySerial("RS000001");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(FT_EE_Program(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_TRUE(finished_.empty());
}

} // namespace
} // namespace rarizoz::d2xx::test

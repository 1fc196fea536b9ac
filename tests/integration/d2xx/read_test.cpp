#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "tests/integration/emulator/test_support.hpp"

#include <cstring>

namespace rarizoz::d2xx::test {
namespace {

using D2xxRead = D2xxTest;

struct TypeCase {
    ChipType type;
    const char* serial; // as listed: with the channel letter on a two-channel chip
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << emulator::chipTypeName(c.type) << " " << c.serial;
}

class D2xxReadEachType : public D2xxTest, public testing::WithParamInterface<TypeCase> {};

INSTANTIATE_TEST_SUITE_P(Types, D2xxReadEachType,
                         testing::Values(TypeCase{ChipType::FT232R, "RD000001"},
                                         TypeCase{ChipType::FT232BM, "RD000001"},
                                         TypeCase{ChipType::FT2232H, "RD000001A"},
                                         TypeCase{ChipType::FT2232H, "RD000001B"}),
                         [](const auto& info) {
                             return std::string(emulator::chipTypeName(info.param.type)) +
                                    std::string(info.param.serial).substr(8);
                         });

TEST_P(D2xxReadEachType, FillsTheRecord) {
    plugChip(GetParam().type, ChipIdentity{0x1209, 0x0007, "Maker GmbH", "Widget", "RD000001"});
    FT_HANDLE handle = openBySerial(GetParam().serial);
    ASSERT_EQ(FT_ResetDevice(handle), FT_STATUS{FT_OK});
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.data().VendorId, 0x1209);
    EXPECT_EQ(record.data().ProductId, 0x0007);
    EXPECT_EQ(record.manufacturer(), "Maker GmbH");
    EXPECT_EQ(record.manufacturerId(), "RD");
    EXPECT_EQ(record.description(), "Widget");
    EXPECT_EQ(record.serialNumber(), "RD000001") << "the EEPROM's serial, without channel letter";
    EXPECT_EQ(record.data().MaxPower, 90);
    EXPECT_EQ(record.data().Signature2, 0xFFFFFFFFu);
    EXPECT_EQ(record.data().Version, 2u);
    switch (GetParam().type) {
    case ChipType::FT232R:
        EXPECT_EQ(record.data().EndpointSize, 0x40);
        EXPECT_EQ(record.data().SerNumEnableR, 1);
        EXPECT_EQ(record.data().Rev4, 0);
        break;
    case ChipType::FT232BM:
        EXPECT_EQ(record.data().Rev4, 1);
        EXPECT_EQ(record.data().SerNumEnable, 1);
        EXPECT_EQ(record.data().USBVersion, 0x0200);
        EXPECT_EQ(record.data().EndpointSize, 0);
        break;
    case ChipType::FT2232H:
        EXPECT_EQ(record.data().Rev4, 0);
        EXPECT_EQ(record.data().Rev5, 0);
        break;
    default:
        break;
    }
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

struct RefusedCase {
    const char* name;
    ChipType type;
    Bytes (*image)();
    FT_STATUS expected;
};

Bytes blank128() {
    return Bytes(128, 0xFF);
}
Bytes blank256() {
    return Bytes(256, 0xFF);
}
Bytes badChecksum(ChipType type) {
    Bytes image = emulator::buildImage(type, ChipIdentity{0x1209, 0x0001, "M", "D", "BAD00001"});
    image[image.size() - 1] ^= 0x01;
    return image;
}
Bytes badChecksumR() {
    return badChecksum(ChipType::FT232R);
}
Bytes badChecksumH() {
    return badChecksum(ChipType::FT2232H);
}

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxReadRefused : public D2xxTest, public testing::WithParamInterface<RefusedCase> {};

INSTANTIATE_TEST_SUITE_P(
    Images, D2xxReadRefused,
    testing::Values(
        RefusedCase{"BlankFT232R", ChipType::FT232R, blank128, FT_EEPROM_NOT_PROGRAMMED},
        RefusedCase{"BlankFT232BM", ChipType::FT232BM, blank128, FT_EEPROM_NOT_PROGRAMMED},
        RefusedCase{"BlankFT2232H", ChipType::FT2232H, blank256, FT_EEPROM_NOT_PROGRAMMED},
        RefusedCase{"BadChecksumFT232R", ChipType::FT232R, badChecksumR, FT_EEPROM_READ_FAILED},
        RefusedCase{"BadChecksumFT2232H", ChipType::FT2232H, badChecksumH, FT_EEPROM_READ_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxReadRefused, LeavesRecordUntouched) {
    plugImage(GetParam().type, GetParam().image(),
              ChipIdentity{0x0403, 0x6001, "FTDI", "Odd", "ODD00001"});
    FT_HANDLE handle =
        openBySerial(GetParam().type == ChipType::FT2232H ? "ODD00001A" : "ODD00001");
    PreparedRecord record;
    std::strcpy(record.serialBuffer(), "before");
    record.data().VendorId = 0x1111;
    const Bytes before = record.snapshot();
    EXPECT_EQ(FT_EE_Read(handle, record.get()), GetParam().expected);
    EXPECT_EQ(record.snapshot(), before);
}

// Lengths in the EEPROM that run past the caller's buffers and past the
// image: the strings are cut, the heap buffers (exact sizes) are not overrun.
TEST_F(D2xxRead, OverrunningStringLengthsAreBounded) {
    Bytes image = emulator::buildImage(ChipType::FT232R,
                                       ChipIdentity{0x1209, 0x0001, "Maker", "Widget", "MK000001"});
    const std::size_t serialAt = image[0x12] & 0x7F;
    for (std::size_t i = serialAt + image[0x13]; i + 1 < image.size() - 2; i += 2) {
        image[i] = 'Z';
        image[i + 1] = 0;
    }
    image[0x0F] = 0xFE; // manufacturer runs over description, serial and all
    image[0x11] = 0xFF; // odd, and over the serial
    image[0x13] = 0xFE;
    emulator::storeChipChecksum(ChipType::FT232R, image);
    plugImage(ChipType::FT232R, image, ChipIdentity{0x1209, 0x0001, "Maker", "Widget", "MK000001"});
    FT_HANDLE handle = openBySerial("MK000001");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.serialNumber(), "MK000001ZZZZZZZ");
    EXPECT_EQ(record.description().substr(0, 7), "Widget?");
    EXPECT_LT(record.description().size(), 64u);
    EXPECT_LT(record.manufacturer().size(), 64u);
    EXPECT_EQ(record.manufacturer().substr(0, 6), "Maker?");
    EXPECT_EQ(record.manufacturerId(), "MK");
}

TEST_F(D2xxRead, StringPointingPastTheImageEnd) {
    Bytes image = emulator::buildImage(ChipType::FT2232H,
                                       ChipIdentity{0x1209, 0x0003, "Maker", "Dual", "MK000003"});
    image[0xFC] = 0x40; // a descriptor header two words before the checksum
    image[0xFD] = 0x03;
    image[0x10] = 0xFC;
    image[0x11] = 0x40;
    emulator::storeChipChecksum(ChipType::FT2232H, image);
    plugImage(ChipType::FT2232H, image, ChipIdentity{0x1209, 0x0003, "Maker", "Dual", "MK000003"});
    FT_HANDLE handle = openBySerial("MK000003A");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_LE(record.description().size(), 1u) << "only the checksum word is left to read";
    EXPECT_EQ(record.serialNumber(), "MK000003");
}

TEST_F(D2xxRead, FailedTransferIsAnIoError) {
    Chip& chip = plugChip(ChipType::FT232BM, identity(0x1209, 0x0002, "Widget", "MK000002"));
    FT_HANDLE handle = openBySerial("MK000002");
    PreparedRecord record;
    const Bytes before = record.snapshot();
    chip.failEepromReadAt(40);
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_IO_ERROR});
    EXPECT_EQ(record.snapshot(), before);
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK}) << "the fault fired once";
}

TEST_F(D2xxRead, BadRecordIsRefusedBeforeTheChipIsAsked) {
    Chip& chip = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Widget", "MK000001"));
    FT_HANDLE handle = openBySerial("MK000001");
    chip.resetCounters();
    PreparedRecord record;
    record.data().Signature2 = 0;
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_INVALID_PARAMETER});
    PreparedRecord noBuffer;
    noBuffer.data().Description = nullptr;
    const Bytes before = noBuffer.snapshot();
    EXPECT_EQ(FT_EE_Read(handle, noBuffer.get()), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(noBuffer.snapshot(), before);
    EXPECT_EQ(FT_EE_Read(handle, nullptr), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(chip.transferCount(emulator::Request::ReadEeprom), 0u);
}

// A read takes what the chip holds: the FT232R's 64 words; on the FT232BM, the FT2232C and
// the H families, the first 64 words and the upper half's first and last word, which a
// 93C46 answers with words 0 and 63, and the rest of the upper half where they show a
// larger part (which holds an H chip's 128-word image); 128 on the FT-X, whose
// configuration is that long.
class D2xxReadSize : public D2xxTest, public testing::WithParamInterface<emulator::ChipModel> {};

INSTANTIATE_TEST_SUITE_P(Models, D2xxReadSize, testing::ValuesIn(emulator::test::allModels()),
                         [](const auto& info) { return emulator::test::testName(info.param); });

TEST_P(D2xxReadSize, ReadsWhatTheChipHoldsAndNoMore) {
    const emulator::ChipModel& model = GetParam();
    Chip& chip = plugChip(model, identity(0x1209, 0x0001, "Widget", "WD000001"));
    FT_HANDLE handle =
        openBySerial(emulator::chipChannels(model.type) > 1 ? "WD000001A" : "WD000001");
    chip.resetCounters();
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.serialNumber(), "WD000001");
    const bool lowerHalfFirst = model.type != ChipType::FT232R && !emulator::chipIsFtx(model.type);
    const unsigned words = model.type == ChipType::FT232R                                ? 64u
                           : lowerHalfFirst && model.eeprom == emulator::EepromPart::C46 ? 66u
                                                                                         : 128u;
    EXPECT_EQ(chip.transferCount(emulator::Request::ReadEeprom), words);
    EXPECT_EQ(chip.transferCount(), chip.transferCount(emulator::Request::ReadEeprom));
}

} // namespace
} // namespace rarizoz::d2xx::test

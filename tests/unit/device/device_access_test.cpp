// Opening by serial number, and the record handed to the EEPROM calls.
#include "tests/support/dialog_answerer.hpp"
#include "tests/unit/device/d2xxunit_fixture.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::D2XXUnit {
namespace {

using test::FtFunction;

class OpenBySerial : public D2XXUnitTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(OpenBySerial, HandsTheLibraryAtMostFortyNineCharactersNulTerminated) {
    const std::size_t length = GetParam();
    std::string serial;
    for (std::size_t i = 0; i < length; ++i) {
        serial.push_back(static_cast<char>('A' + i % 26));
    }
    // Left over from an earlier, longer serial number.
    std::memset(OpenSerialBuf, 'x', sizeof OpenSerialBuf);

    EXPECT_EQ(Open_USB_Device_By_Serial_Number(serial), FT_OK);

    const auto opens = ftScript().callsOf(FtFunction::OpenEx);
    ASSERT_EQ(opens.size(), 1u);
    const std::size_t used = std::min<std::size_t>(length, 49);
    EXPECT_EQ(opens[0].openArg, static_cast<void*>(OpenSerialBuf));
    EXPECT_EQ(opens[0].openText, serial.substr(0, used));
    EXPECT_EQ(opens[0].openBuffer[used], '\0');
    EXPECT_EQ(opens[0].flags, 1u);
    EXPECT_EQ(opens[0].handleOut, &DeviceHandle);
    EXPECT_EQ(DeviceHandle, ftScript().openHandle);
}

INSTANTIATE_TEST_SUITE_P(Lengths, OpenBySerial, testing::Values(0u, 1u, 48u, 49u, 50u, 60u));

TEST_F(D2XXUnitTest, TheDeviceOperationsUseTheHandleTheOpenStored) {
    Open_USB_Device_By_Serial_Number("FT1");
    ResetFTDevice();
    ReadFTDeviceEEPROM();
    ProgramFTDeviceEEPROM();
    CloseFTDevice();
    ASSERT_EQ(ftScript().calls.size(), 5u);
    const FtFunction order[] = {FtFunction::OpenEx, FtFunction::ResetDevice, FtFunction::EE_Read,
                                FtFunction::EE_Program, FtFunction::Close};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ftScript().calls[i].function, order[i]);
        if (i > 0) {
            EXPECT_EQ(ftScript().calls[i].handle, ftScript().openHandle);
        }
    }
}

TEST_F(D2XXUnitTest, AFailedOpenLeavesWhateverTheLibraryLeft) {
    test::DialogAnswerer answerer;
    DeviceHandle = reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(0x77));
    ftScript().openStatus = FT_DEVICE_NOT_FOUND;
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("FT1"), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(DeviceHandle, reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(0x77)));
    EXPECT_EQ(answerer.texts(),
              QStringList{"Open_USB_Device_By_Serial_Number - Device not found..."});
}

std::vector<unsigned char> preparedRecord() {
    FT_PROGRAM_DATA expected;
    std::memset(&expected, 0, sizeof expected);
    expected.Signature1 = 0x00000000u;
    expected.Signature2 = 0xFFFFFFFFu;
    expected.Version = 2;
    expected.Manufacturer = ManufacturerBuf;
    expected.ManufacturerId = ManufacturerIdBuf;
    expected.Description = DescriptionBuf;
    expected.SerialNumber = SerialNumberBuf;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&expected);
    return {bytes, bytes + sizeof expected};
}

TEST_F(D2XXUnitTest, EveryReadStartsFromAFreshlyPreparedRecord) {
    // What an earlier read and the caller left behind must not reach the library.
    std::memset(&EEProgramData, 0xAB, sizeof EEProgramData);
    std::strcpy(ManufacturerBuf, "Hersteller");
    std::strcpy(SerialNumberBuf, "ALT");
    Open_USB_Device_By_Serial_Number("FT1");

    for (int round = 0; round < 2; ++round) {
        ReadFTDeviceEEPROM();
        EEProgramData.VendorId = 0x1209;
        EEProgramData.MaxPower = 500;
    }

    const auto reads = ftScript().callsOf(FtFunction::EE_Read);
    ASSERT_EQ(reads.size(), 2u);
    for (const test::FtCall& read : reads) {
        EXPECT_EQ(read.recordAddress, &EEProgramData);
        EXPECT_EQ(read.recordBytes, preparedRecord());
        EXPECT_EQ(read.record.Version, 2u);
        EXPECT_EQ(read.record.Signature2, 0xFFFFFFFFu);
    }
    // The buffers are not cleared.
    EXPECT_STREQ(ManufacturerBuf, "Hersteller");
    EXPECT_STREQ(SerialNumberBuf, "ALT");
}

TEST_F(D2XXUnitTest, AReadFillsTheRecordAndItsBuffers) {
    ftScript().readFills = [](FT_PROGRAM_DATA& Data) {
        Data.VendorId = 0x1209;
        Data.ProductId = 0x0001;
        std::strcpy(Data.Manufacturer, "Velquor");
        std::strcpy(Data.SerialNumber, "VQ000001");
    };
    EXPECT_EQ(ReadFTDeviceEEPROM(), FT_OK);
    EXPECT_EQ(EEProgramData.VendorId, 0x1209);
    EXPECT_EQ(EEProgramData.ProductId, 0x0001);
    EXPECT_STREQ(ManufacturerBuf, "Velquor");
    EXPECT_STREQ(SerialNumberBuf, "VQ000001");
}

TEST_F(D2XXUnitTest, AFailedReadLeavesTheRecordAsPreparedAndReportsIt) {
    test::DialogAnswerer answerer;
    EEProgramData.VendorId = 0x1234;
    ftScript().readStatus = FT_EEPROM_READ_FAILED;
    EXPECT_EQ(ReadFTDeviceEEPROM(), FT_EEPROM_READ_FAILED);
    EXPECT_EQ(EEProgramData.VendorId, 0);
    EXPECT_EQ(EEProgramData.ProductId, 0);
    EXPECT_EQ(EEProgramData.SerialNumber, SerialNumberBuf);
    EXPECT_EQ(answerer.texts(), QStringList{"FT_EE_Read  - EEPROM read failed..."});
}

TEST_F(D2XXUnitTest, ProgramWritesTheRecordExactlyAsItStands) {
    ftScript().readFills = [](FT_PROGRAM_DATA& Data) {
        Data.VendorId = 0x1209;
        Data.ProductId = 0x0001;
        Data.MaxPower = 90;
        Data.Cbus3 = 7;
    };
    ReadFTDeviceEEPROM();
    EEProgramData.VendorId = 0x0403;
    EEProgramData.ProductId = 0x6001;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&EEProgramData);
    const std::vector<unsigned char> before(bytes, bytes + sizeof EEProgramData);

    EXPECT_EQ(ProgramFTDeviceEEPROM(), FT_OK);

    const auto programs = ftScript().callsOf(FtFunction::EE_Program);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].recordAddress, &EEProgramData);
    EXPECT_EQ(programs[0].recordBytes, before);
    EXPECT_EQ(programs[0].record.MaxPower, 90);
    EXPECT_EQ(programs[0].record.Cbus3, 7);
}

TEST_F(D2XXUnitTest, ListingAfterAReadReplacesTheRecordsSerialNumberString) {
    ftScript().devices = {{"ERSTES", "eins"}, {"ANDERES", "zwei"}};
    ftScript().readFills = [](FT_PROGRAM_DATA& Data) { std::strcpy(Data.SerialNumber, "ERSTES"); };
    ReadFTDeviceEEPROM();
    ASSERT_STREQ(EEProgramData.SerialNumber, "ERSTES");
    GetFTDeviceSerialNo(1);
    EXPECT_STREQ(EEProgramData.SerialNumber, "ANDERES");
    // While DeviceString is a copy that a read does not touch.
    ReadFTDeviceEEPROM();
    EXPECT_EQ(DeviceString, "ANDERES");
}

struct PlaceCase {
    const char* name;
    std::string rowSerial;            // as the list showed it
    std::optional<std::string> there; // what the chip at the place reports; none: as listed
    FT_STATUS expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenByPlace : public D2XXUnitTest, public testing::WithParamInterface<PlaceCase> {};

// The place is handed over as the pointer, and the chip there must show the row's serial
// as a listing shows it (15 bytes and a NUL).
TEST_P(OpenByPlace, OpensOnlyWhileTheChipThereShowsTheRowsSerial) {
    const PlaceCase& c = GetParam();
    ftScript().devices = {{"OTHER", "x"}, {"A50285BI", "Clone"}, {"ABCDEFGHIJKLMNOPQ", "Long"}};
    ftScript().infoSerial = c.there;
    test::DialogAnswerer answerer;

    const DWORD place = c.rowSerial.starts_with("ABCD") ? 3 : 2;
    EXPECT_EQ(Open_USB_Device_By_Location(place, c.rowSerial), c.expected);

    const auto opens = ftScript().callsOf(FtFunction::OpenEx);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].flags, DWORD{FT_OPEN_BY_LOCATION});
    EXPECT_EQ(opens[0].openArg, reinterpret_cast<void*>(std::uintptr_t{place}));
    EXPECT_EQ(opens[0].handleOut, &DeviceHandle);
    EXPECT_EQ(ftScript().callsOf(FtFunction::GetDeviceInfo).size(), 1u);
    // A chip that is not the row's is let go again at once.
    EXPECT_EQ(ftScript().callsOf(FtFunction::Close).size(), c.expected == FT_OK ? 0u : 1u);
    EXPECT_EQ(answerer.texts(),
              c.expected == FT_OK
                  ? QStringList{}
                  : QStringList{"Open_USB_Device_By_Serial_Number - Device not found..."});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, OpenByPlace,
    testing::Values(PlaceCase{"TheSameSerial", "A50285BI", std::nullopt, FT_OK},
                    PlaceCase{"AnotherSerial", "A50285BI", "A50285BJ", FT_DEVICE_NOT_FOUND},
                    PlaceCase{"NoSerialNow", "A50285BI", "", FT_DEVICE_NOT_FOUND},
                    PlaceCase{"BothWithout", "", "", FT_OK},
                    PlaceCase{"ASerialWhereNoneWas", "", "A50285BI", FT_DEVICE_NOT_FOUND},
                    PlaceCase{"CutAsListed", "ABCDEFGHIJKLMNO", std::nullopt, FT_OK}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(D2XXUnitTest, AFailedOpenByPlaceAsksTheChipNothing) {
    test::DialogAnswerer answerer;
    ftScript().locationOpenStatus = FT_DEVICE_NOT_OPENED;
    EXPECT_EQ(Open_USB_Device_By_Location(7, "A50285BI"), FT_DEVICE_NOT_OPENED);
    EXPECT_TRUE(ftScript().callsOf(FtFunction::GetDeviceInfo).empty());
    EXPECT_TRUE(ftScript().callsOf(FtFunction::Close).empty());
    EXPECT_EQ(answerer.texts(),
              QStringList{"Open_USB_Device_By_Serial_Number - Device not opened..."});
}

TEST_F(D2XXUnitTest, ALocationIsKeptOnlyWhenItsQuerySucceeds) {
    test::DialogAnswerer answerer;
    ftScript().devices = {{"A", "a"}, {"B", "b"}};
    ftScript().devices[1].location = 0x1234;
    EXPECT_EQ(GetFTDeviceLocation(1), FT_OK);
    EXPECT_EQ(DeviceLocation, 0x1234u);
    EXPECT_EQ(GetFTDeviceLocation(2), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(DeviceLocation, 0x1234u);
    EXPECT_EQ(answerer.texts(), QStringList{"GetFTDeviceLocation - Device not found..."});
}

} // namespace
} // namespace rarizoz::D2XXUnit

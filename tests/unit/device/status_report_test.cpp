// Every operation's status, and the error dialog it brings.
#include "tests/support/dialog_answerer.hpp"
#include "tests/unit/device/d2xxunit_fixture.hpp"

#include <functional>
#include <iterator>
#include <string>

namespace rarizoz::D2XXUnit {
namespace {

struct Operation {
    const char* name;
    const char* expectedText; // its dialog for FT_IO_ERROR
    std::function<void(test::FtScript&, FT_STATUS)> scriptStatus;
    std::function<FT_STATUS()> call;
};

const Operation kOperations[] = {
    {"GetFTDeviceCount", "GetFTDeviceCount - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.countStatus = st; },
     [] { return GetFTDeviceCount(); }},
    {"GetFTDeviceSerialNo", "GetFTDeviceSerialNo - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.serialStatus[0] = st; },
     [] { return GetFTDeviceSerialNo(0); }},
    {"GetFTDeviceDescription", "GetFTDeviceDescription - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.descriptionStatus[0] = st; },
     [] { return GetFTDeviceDescription(0); }},
    {"Open", "Open_USB_Device_By_Serial_Number - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.openStatus = st; },
     [] { return Open_USB_Device_By_Serial_Number("FT123456"); }},
    {"Close", "FT_Close - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.closeStatus = st; }, [] { return CloseFTDevice(); }},
    {"Reset", "FT_ResetDevice - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.resetStatus = st; }, [] { return ResetFTDevice(); }},
    {"Read", "FT_EE_Read  - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.readStatus = st; },
     [] { return ReadFTDeviceEEPROM(); }},
    {"Program", "FT_EE_Program - General IO error...",
     [](test::FtScript& s, FT_STATUS st) { s.programStatus = st; },
     [] { return ProgramFTDeviceEEPROM(); }},
};

// Every status as one operation reports it.
struct StatusText {
    FT_STATUS status;
    const char* text; // nullptr: no dialog at all
};

const StatusText kCountTexts[] = {
    {0, nullptr},
    {1, "GetFTDeviceCount - Invalid handle..."},
    {2, "GetFTDeviceCount - Device not found..."},
    {3, "GetFTDeviceCount - Device not opened..."},
    {4, "GetFTDeviceCount - General IO error..."},
    {5, "GetFTDeviceCount - Insufficient resources..."},
    {6, "GetFTDeviceCount - Invalid parameter..."},
    {7, "GetFTDeviceCount - Invalid baud rate..."},
    {8, "GetFTDeviceCount Device not opened for erase..."},
    {9, "GetFTDeviceCount Device not opened for write..."},
    {10, "GetFTDeviceCount - Failed to write..."},
    {11, "GetFTDeviceCount - EEPROM read failed..."},
    {12, "GetFTDeviceCount - EEPROM write failed..."},
    {13, "GetFTDeviceCount - EEPROM erase failed..."},
    {14, "GetFTDeviceCount - EEPROM not present..."},
    {15, "GetFTDeviceCount - EEPROM not programmed..."},
    {16, "GetFTDeviceCount - Invalid arguments..."},
    {17, "GetFTDeviceCount - Other error ..."},
    {18, ""},
    {19, ""},
    {0x7FFFFFFFu, ""},
    {0xFFFFFFFFu, ""},
};

class StatusReport : public D2XXUnitTest, public testing::WithParamInterface<StatusText> {};

TEST_P(StatusReport, ReturnsTheStatusAndShowsItsText) {
    const StatusText& expected = GetParam();
    ftScript().countStatus = expected.status;
    test::DialogAnswerer answerer;

    EXPECT_EQ(GetFTDeviceCount(), expected.status);

    if (expected.text == nullptr) {
        EXPECT_TRUE(answerer.seen().empty());
        return;
    }
    ASSERT_EQ(answerer.seen().size(), 1u);
    const test::SeenDialog& seen = answerer.seen().front();
    EXPECT_EQ(seen.text, QString::fromUtf8(expected.text));
    EXPECT_EQ(seen.caption, QStringLiteral("Fehler"));
    EXPECT_EQ(seen.kind, toolkit::mtError);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

INSTANTIATE_TEST_SUITE_P(EveryStatus, StatusReport, testing::ValuesIn(kCountTexts),
                         [](const testing::TestParamInfo<StatusText>& info) {
                             return "Status" + std::to_string(info.param.status);
                         });

// Each operation's label, seen with one failing status.
class OperationLabel : public D2XXUnitTest, public testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        D2XXUnitTest::SetUp();
        ftScript().devices = {{"FT123456", "Gerät"}};
    }
};

TEST_P(OperationLabel, NamesTheOperationThatFailed) {
    const Operation& op = kOperations[GetParam()];
    op.scriptStatus(ftScript(), FT_IO_ERROR);
    test::DialogAnswerer answerer;

    EXPECT_EQ(op.call(), FT_IO_ERROR);

    EXPECT_EQ(answerer.texts(), QStringList{QString::fromUtf8(op.expectedText)});
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OperationLabel,
                         testing::Range<std::size_t>(0, std::size(kOperations)),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(kOperations[info.param].name);
                         });

TEST_F(D2XXUnitTest, TextsWithTheirBlanksAndDashesAsShown) {
    test::DialogAnswerer answerer;
    ftScript().readStatus = 11;
    ReadFTDeviceEEPROM();
    ftScript().openStatus = 8;
    Open_USB_Device_By_Serial_Number("X");
    ftScript().programStatus = 12;
    ProgramFTDeviceEEPROM();
    ftScript().countStatus = 17;
    GetFTDeviceCount();
    EXPECT_EQ(answerer.texts(),
              (QStringList{"FT_EE_Read  - EEPROM read failed...",
                           "Open_USB_Device_By_Serial_Number Device not opened for erase...",
                           "FT_EE_Program - EEPROM write failed...",
                           "GetFTDeviceCount - Other error ..."}));
}

TEST_F(D2XXUnitTest, WithShowFTErrorsOffNoFailureShowsADialog) {
    ShowFTErrors = false;
    ftScript().countStatus = 4;
    ftScript().serialStatus[0] = 4;
    ftScript().descriptionStatus[0] = 4;
    ftScript().openStatus = 4;
    ftScript().closeStatus = 4;
    ftScript().resetStatus = 4;
    ftScript().readStatus = 4;
    ftScript().programStatus = 18;
    test::DialogAnswerer answerer;
    EXPECT_EQ(GetFTDeviceCount(), 4u);
    EXPECT_EQ(GetFTDeviceSerialNo(0), 4u);
    EXPECT_EQ(GetFTDeviceDescription(0), 4u);
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("X"), 4u);
    EXPECT_EQ(CloseFTDevice(), 4u);
    EXPECT_EQ(ResetFTDevice(), 4u);
    EXPECT_EQ(ReadFTDeviceEEPROM(), 4u);
    EXPECT_EQ(ProgramFTDeviceEEPROM(), 18u);
    EXPECT_TRUE(answerer.seen().empty());
}

} // namespace
} // namespace rarizoz::D2XXUnit

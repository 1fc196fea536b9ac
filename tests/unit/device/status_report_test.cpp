// Every operation's status, and the error dialog it brings.
#include "d2xxunit_fixture.hpp"
#include "tests/support/dialog_answerer.hpp"

#include <functional>
#include <iterator>
#include <string>
#include <tuple>

namespace rarizoz::D2XXUnit {
namespace {

struct Operation {
    const char* name;
    const char* label;
    std::function<void(test::FtScript&, FT_STATUS)> scriptStatus;
    std::function<FT_STATUS()> call;
};

const Operation kOperations[] = {
    {"GetFTDeviceCount", "GetFTDeviceCount",
     [](test::FtScript& s, FT_STATUS st) { s.countStatus = st; },
     [] { return GetFTDeviceCount(); }},
    {"GetFTDeviceSerialNo", "GetFTDeviceSerialNo",
     [](test::FtScript& s, FT_STATUS st) { s.serialStatus[0] = st; },
     [] { return GetFTDeviceSerialNo(0); }},
    {"GetFTDeviceDescription", "GetFTDeviceDescription",
     [](test::FtScript& s, FT_STATUS st) { s.descriptionStatus[0] = st; },
     [] { return GetFTDeviceDescription(0); }},
    {"Open", "Open_USB_Device_By_Serial_Number",
     [](test::FtScript& s, FT_STATUS st) { s.openStatus = st; },
     [] { return Open_USB_Device_By_Serial_Number("FT123456"); }},
    {"Close", "FT_Close", [](test::FtScript& s, FT_STATUS st) { s.closeStatus = st; },
     [] { return CloseFTDevice(); }},
    {"Reset", "FT_ResetDevice", [](test::FtScript& s, FT_STATUS st) { s.resetStatus = st; },
     [] { return ResetFTDevice(); }},
    {"Read", "FT_EE_Read ", [](test::FtScript& s, FT_STATUS st) { s.readStatus = st; },
     [] { return ReadFTDeviceEEPROM(); }},
    {"Program", "FT_EE_Program", [](test::FtScript& s, FT_STATUS st) { s.programStatus = st; },
     [] { return ProgramFTDeviceEEPROM(); }},
};

// What follows the label for statuses 1 to 17.
const char* const kSuffix[18] = {
    nullptr,
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

const FT_STATUS kStatuses[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,           10,
                               11, 12, 13, 14, 15, 16, 17, 18, 19, 0x7FFFFFFFu, 0xFFFFFFFFu};

class StatusReport : public D2XXUnitTest,
                     public testing::WithParamInterface<std::tuple<std::size_t, FT_STATUS>> {
protected:
    void SetUp() override {
        D2XXUnitTest::SetUp();
        Script().devices = {{"FT123456", "Gerät"}};
    }
};

TEST_P(StatusReport, ReturnsTheStatusAndShowsItsText) {
    const auto& [index, status] = GetParam();
    const Operation* op = &kOperations[index];
    op->scriptStatus(Script(), status);
    test::DialogAnswerer answerer;

    EXPECT_EQ(op->call(), status);

    if (status == 0) {
        EXPECT_TRUE(answerer.Seen().empty());
        return;
    }
    ASSERT_EQ(answerer.Seen().size(), 1u);
    const test::SeenDialog& seen = answerer.Seen().front();
    const std::string expected = status <= 17 ? std::string(op->label) + kSuffix[status] : "";
    EXPECT_EQ(seen.text.toStdString(), expected);
    EXPECT_EQ(seen.caption, QStringLiteral("Fehler"));
    EXPECT_EQ(seen.kind, toolkit::mtError);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

INSTANTIATE_TEST_SUITE_P(AllOperations, StatusReport,
                         testing::Combine(testing::Range<std::size_t>(0, std::size(kOperations)),
                                          testing::ValuesIn(kStatuses)),
                         [](const testing::TestParamInfo<StatusReport::ParamType>& info) {
                             return std::string(kOperations[std::get<0>(info.param)].name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(D2XXUnitTest, TextsWithTheirBlanksAndDashesAsShown) {
    test::DialogAnswerer answerer;
    Script().readStatus = 11;
    ReadFTDeviceEEPROM();
    Script().openStatus = 8;
    Open_USB_Device_By_Serial_Number("X");
    Script().programStatus = 12;
    ProgramFTDeviceEEPROM();
    Script().countStatus = 17;
    GetFTDeviceCount();
    EXPECT_EQ(answerer.Texts(),
              (QStringList{"FT_EE_Read  - EEPROM read failed...",
                           "Open_USB_Device_By_Serial_Number Device not opened for erase...",
                           "FT_EE_Program - EEPROM write failed...",
                           "GetFTDeviceCount - Other error ..."}));
}

TEST_F(D2XXUnitTest, WithShowFTErrorsOffNoFailureShowsADialog) {
    ShowFTErrors = false;
    Script().countStatus = 4;
    Script().serialStatus[0] = 4;
    Script().descriptionStatus[0] = 4;
    Script().openStatus = 4;
    Script().closeStatus = 4;
    Script().resetStatus = 4;
    Script().readStatus = 4;
    Script().programStatus = 18;
    test::DialogAnswerer answerer;
    EXPECT_EQ(GetFTDeviceCount(), 4u);
    EXPECT_EQ(GetFTDeviceSerialNo(0), 4u);
    EXPECT_EQ(GetFTDeviceDescription(0), 4u);
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("X"), 4u);
    EXPECT_EQ(CloseFTDevice(), 4u);
    EXPECT_EQ(ResetFTDevice(), 4u);
    EXPECT_EQ(ReadFTDeviceEEPROM(), 4u);
    EXPECT_EQ(ProgramFTDeviceEEPROM(), 18u);
    EXPECT_TRUE(answerer.Seen().empty());
}

} // namespace
} // namespace rarizoz::D2XXUnit

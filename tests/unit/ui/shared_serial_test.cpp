// Rows that share a serial, or show none: the click and the change reach the chip of the
// row that was clicked, by where it sits, and only while it still shows that serial.
#include "tests/unit/ui/form_fixture.hpp"
#include "ui/vid_pid_change.hpp"

#include <vector>

namespace rarizoz::Unit1 {
namespace {

using test::Answer;
using test::FtFunction;

const std::vector<FtFunction> kClickByPlace{FtFunction::ListDevices,   FtFunction::OpenEx,
                                            FtFunction::GetDeviceInfo, FtFunction::ResetDevice,
                                            FtFunction::EE_Read,       FtFunction::Close};
const std::vector<FtFunction> kChangeByPlace{FtFunction::OpenEx, FtFunction::GetDeviceInfo,
                                             FtFunction::ResetDevice, FtFunction::EE_Program,
                                             FtFunction::Close};

struct SharedCase {
    const char* name;
    std::vector<ScriptedChip> chips;
    int row; // the row clicked
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.name;
}

class RowsWithoutAName : public FormTest, public testing::WithParamInterface<SharedCase> {};

TEST_P(RowsWithoutAName, TheClickReadsAndTheChangeWritesTheChipOfTheRowClicked) {
    const SharedCase& c = GetParam();
    serveChips(c.chips);
    ftScript().devices[1].location = 0x0205; // any number the library may give
    showForm();
    ftScript().calls.clear();

    clickRow(c.row);

    EXPECT_EQ(functionsCalled(), kClickByPlace);
    const auto listed = ftScript().callsOf(FtFunction::ListDevices);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].flags, DWORD{FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION});
    EXPECT_EQ(listed[0].arg1, std::uintptr_t(c.row));
    const DWORD place = c.row == 1 ? 0x0205 : DWORD(c.row + 1);
    const auto opens = ftScript().callsOf(FtFunction::OpenEx);
    EXPECT_EQ(opens[0].flags, DWORD{FT_OPEN_BY_LOCATION});
    EXPECT_EQ(opens[0].openArg, reinterpret_cast<void*>(std::uintptr_t{place}));
    const ScriptedChip& clicked = c.chips[static_cast<std::size_t>(c.row)];
    EXPECT_EQ(form->vid->text(), hexId(clicked.vendorId));
    EXPECT_EQ(form->pid->text(), hexId(clicked.productId));
    EXPECT_TRUE(DeviceSelected);
    EXPECT_EQ(SelectedLocation, place);

    ftScript().calls.clear();
    test::DialogAnswerer answerer({Answer::click("&Ja"), Answer::click("OK")});
    form->Button1->click();

    EXPECT_EQ(functionsCalled(), kChangeByPlace);
    const auto reopened = ftScript().callsOf(FtFunction::OpenEx);
    EXPECT_EQ(reopened[0].openArg, reinterpret_cast<void*>(std::uintptr_t{place}));
    const auto programs = ftScript().callsOf(FtFunction::EE_Program);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].record.VendorId, 0x0403);
    EXPECT_EQ(programs[0].record.ProductId, 0x6001);
    EXPECT_EQ(answerer.seen().size(), 2u) << "the question and the done dialog";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowsWithoutAName,
    testing::Values(
        SharedCase{
            "TwoClonesSecondRow", {{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}}, 1},
        SharedCase{
            "TwoClonesFirstRow", {{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}}, 0},
        SharedCase{"NoSerial", {{"FTSEL001", 0x1209, 0x0001}, {"", 0x1209, 0x0003}}, 1},
        SharedCase{
            "TwoWithoutSerial", {{"", 0x1209, 0x0001}, {"", 0x1209, 0x0004}, {"X", 1, 1}}, 1}),
    [](const testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// Another chip at the place now (a clone moved there): the answer for a chip that is not
// found, and nothing read or written.
TEST_F(FormTest, AnotherChipAtTheRowsPlaceIsNotFound) {
    serveChips({{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}});
    showForm();
    ftScript().infoSerial = "B70000CC";
    ftScript().calls.clear();
    test::DialogAnswerer answerer;

    clickRow(1);

    EXPECT_EQ(answerer.texts(),
              QStringList{"Open_USB_Device_By_Serial_Number - Device not found..."});
    EXPECT_EQ(functionsCalled(),
              (std::vector<FtFunction>{FtFunction::ListDevices, FtFunction::OpenEx,
                                       FtFunction::GetDeviceInfo, FtFunction::Close}));
    EXPECT_FALSE(DeviceSelected);
    EXPECT_EQ(form->vid->text(), QString());
}

TEST_F(FormTest, TheChangeWritesNothingWhenTheRowsPlaceHoldsAnotherChipByThen) {
    serveChips({{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}});
    showForm();
    clickRow(0);
    ASSERT_TRUE(DeviceSelected);
    ftScript().infoSerial = "B70000CC";
    ftScript().calls.clear();
    test::DialogAnswerer answerer({Answer::click("&Ja")});

    form->Button1->click();

    EXPECT_EQ(answerer.texts().value(1),
              QStringLiteral("Open_USB_Device_By_Serial_Number - Device not found..."));
    EXPECT_TRUE(ftScript().callsOf(FtFunction::EE_Program).empty());
    EXPECT_TRUE(ftScript().callsOf(FtFunction::ResetDevice).empty());
}

TEST_F(FormTest, APlaceThatCannotBeToldOpensNothing) {
    serveChips({{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}});
    showForm();
    ftScript().locationStatus[1] = FT_DEVICE_NOT_FOUND;
    ftScript().calls.clear();
    test::DialogAnswerer answerer;

    clickRow(1);

    EXPECT_EQ(answerer.texts(), QStringList{"GetFTDeviceLocation - Device not found..."});
    EXPECT_TRUE(ftScript().callsOf(FtFunction::OpenEx).empty());
    EXPECT_FALSE(DeviceSelected);
}

// A row whose serial names one chip opens it by that serial, as before; a place once used
// is not kept for it.
TEST_F(FormTest, AUniqueSerialAfterASharedOneIsOpenedBySerial) {
    serveChips({{"A50285BI", 0x1209, 0x0001}, {"A50285BI", 0x1209, 0x0002}, {"OWN01", 1, 2}});
    showForm();
    clickRow(1);
    ASSERT_NE(SelectedLocation, 0u);
    ftScript().calls.clear();

    clickRow(2);

    const auto opens = ftScript().callsOf(FtFunction::OpenEx);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].flags, DWORD{FT_OPEN_BY_SERIAL_NUMBER});
    EXPECT_EQ(opens[0].openText, "OWN01");
    EXPECT_EQ(SelectedLocation, 0u);
    EXPECT_TRUE(ftScript().callsOf(FtFunction::GetDeviceInfo).empty());
}

} // namespace
} // namespace rarizoz::Unit1

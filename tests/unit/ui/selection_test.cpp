// A click in the list: opening, reading and showing the chip's IDs, and the selection
// it leaves.
#include "tests/unit/ui/form_fixture.hpp"

#include <functional>
#include <string>
#include <vector>

namespace rarizoz::Unit1 {
namespace {

using test::FtFunction;

std::vector<unsigned char> recordBytes() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&D2XXUnit::EEProgramData);
    return {bytes, bytes + sizeof D2XXUnit::EEProgramData};
}

const std::vector<FtFunction> kSelectionCalls{FtFunction::OpenEx, FtFunction::ResetDevice,
                                              FtFunction::EE_Read, FtFunction::Close};

struct ShownCase {
    WORD vendorId;
    WORD productId;
    const char* vid;
    const char* pid;
};

void PrintTo(const ShownCase& Case, std::ostream* Out) {
    *Out << Case.vid << ':' << Case.pid;
}

class ShownIds : public FormTest, public testing::WithParamInterface<ShownCase> {};

TEST_P(ShownIds, AsFourUpperCaseHexDigitsAfterOpeningResettingReadingAndClosing) {
    const ShownCase& c = GetParam();
    serveChips({{"FTSEL001", c.vendorId, c.productId}});
    showForm();
    ftScript().calls.clear();
    test::DialogAnswerer answerer;

    clickRow(0);

    EXPECT_EQ(form->vid->text(), QString::fromLatin1(c.vid));
    EXPECT_EQ(form->pid->text(), QString::fromLatin1(c.pid));
    EXPECT_EQ(functionsCalled(), kSelectionCalls);
    EXPECT_EQ(ftScript().calls[0].openText, "FTSEL001");
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_TRUE(DeviceSelected);
    EXPECT_EQ(SelectedSerial, "FTSEL001");
}

INSTANTIATE_TEST_SUITE_P(Ids, ShownIds,
                         testing::Values(ShownCase{0x0403, 0x6001, "0403", "6001"},
                                         ShownCase{0xFFFF, 0x00FF, "FFFF", "00FF"},
                                         ShownCase{0x0000, 0x0000, "0000", "0000"},
                                         ShownCase{0xABCD, 0x0E0F, "ABCD", "0E0F"}),
                         [](const testing::TestParamInfo<ShownCase>& info) {
                             return std::string(info.param.vid) + "_" + info.param.pid;
                         });

TEST_F(FormTest, TheRowsSerialIsOpenedByTheBytesTheListingGave) {
    serveChips({{"\xC4SN\xB5", 0x1209, 0x0001}});
    showForm();
    ASSERT_EQ(listedRows()[0].subItems[0], QStringLiteral("ÄSNµ"));
    ftScript().calls.clear();
    clickRow(0);
    ASSERT_FALSE(ftScript().calls.empty());
    EXPECT_EQ(ftScript().calls[0].openText, "\xC4SN\xB5");
    EXPECT_EQ(SelectedSerial, "\xC4SN\xB5");
    EXPECT_TRUE(DeviceSelected);
}

TEST_F(FormTest, AClickOnTheSelectedRowReadsTheChipAgain) {
    serveChips({{"FTSEL001", 0x1209, 0x0001}});
    showForm();
    clickRow(0);
    serveChips({{"FTSEL001", 0x1209, 0x0002}});
    ftScript().calls.clear();
    clickRow(0);
    EXPECT_EQ(functionsCalled(), kSelectionCalls);
    EXPECT_EQ(form->pid->text(), QStringLiteral("0002"));
}

// A click on the second row after the first was selected, with one step failing.
struct FailureCase {
    const char* name;
    std::function<void(test::FtScript&)> fail;
    QStringList dialogs;
    std::vector<FtFunction> calls;
    bool selectedAfter;
    const char* vid;
    const char* pid;
};

void PrintTo(const FailureCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class SelectionFailure : public FormTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(SelectionFailure, ShowsTheErrorAndLeavesASelectionOnlyWithARecordRead) {
    const FailureCase& c = GetParam();
    serveChips({{"FTSEL001", 0x1209, 0x0001}, {"FTSEL002", 0x1209, 0x0002}});
    showForm();
    clickRow(0);
    ASSERT_TRUE(DeviceSelected);
    ftScript().calls.clear();
    c.fail(ftScript());
    test::DialogAnswerer answerer;

    clickRow(1);

    EXPECT_EQ(answerer.texts(), c.dialogs);
    EXPECT_EQ(functionsCalled(), c.calls);
    EXPECT_EQ(DeviceSelected, c.selectedAfter);
    if (c.selectedAfter) {
        EXPECT_EQ(SelectedSerial, "FTSEL002");
    }
    EXPECT_EQ(form->vid->text(), QString::fromLatin1(c.vid));
    EXPECT_EQ(form->pid->text(), QString::fromLatin1(c.pid));
    // The row stays highlighted whatever the chip did.
    EXPECT_EQ(form->ListView1->Selected().Index(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SelectionFailure,
    testing::Values(FailureCase{"OpenFailsAfterAnEarlierSelection",
                                [](test::FtScript& s) { s.openStatus = FT_DEVICE_NOT_FOUND; },
                                {"Open_USB_Device_By_Serial_Number - Device not found..."},
                                {FtFunction::OpenEx},
                                false,
                                "1209",
                                "0001"},
                    FailureCase{"ResetFailsAndTheReadGoesOn",
                                [](test::FtScript& s) { s.resetStatus = FT_IO_ERROR; },
                                {"FT_ResetDevice - General IO error..."},
                                kSelectionCalls,
                                true,
                                "1209",
                                "0002"},
                    FailureCase{"ReadFailsWithTheRecordAsPrepared",
                                [](test::FtScript& s) {
                                    s.readStatus = FT_EEPROM_READ_FAILED;
                                    s.readFills = {};
                                },
                                {"FT_EE_Read  - EEPROM read failed..."},
                                kSelectionCalls,
                                false,
                                "0000",
                                "0000"},
                    FailureCase{"CloseFailsAfterAGoodRead",
                                [](test::FtScript& s) { s.closeStatus = FT_IO_ERROR; },
                                {"FT_Close - General IO error..."},
                                kSelectionCalls,
                                true,
                                "1209",
                                "0002"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(FormTest, AClickBelowTheRowsOpensNothingAndKeepsTheEarlierSelection) {
    serveChips({{"FTSEL001", 0x1209, 0x0001}});
    showForm();
    clickRow(0);
    ASSERT_TRUE(DeviceSelected);
    const std::vector<unsigned char> record = recordBytes();
    ftScript().calls.clear();
    test::DialogAnswerer answerer;

    clickBelowTheRows();

    EXPECT_EQ(form->ListView1->SelCount(), 0);
    EXPECT_TRUE(ftScript().calls.empty());
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_TRUE(DeviceSelected);
    EXPECT_EQ(SelectedSerial, "FTSEL001");
    EXPECT_EQ(recordBytes(), record);
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));
}

TEST_F(FormTest, AClickWithoutASelectionBeforeOpensNothing) {
    serveChips({{"FTSEL001", 0x1209, 0x0001}});
    showForm();
    ftScript().calls.clear();
    clickBelowTheRows();
    EXPECT_TRUE(ftScript().calls.empty());
    EXPECT_FALSE(DeviceSelected);
    EXPECT_TRUE(form->vid->text().isEmpty());
}

// A device change handled in one of the click's error dialogs drops the selection the
// click has just made; the click completes and must not make it again.
enum class Failing { Reset, Close };

class DroppedDuringTheClick : public FormTest, public testing::WithParamInterface<Failing> {};

TEST_P(DroppedDuringTheClick, StaysDropped) {
    serveChips({{"FTSEL001", 0x1209, 0x0001}});
    showForm();
    (GetParam() == Failing::Reset ? ftScript().resetStatus : ftScript().closeStatus) = FT_IO_ERROR;
    test::DialogAnswerer answerer({test::Answer::click("OK", [this] {
        DeviceSelected = false;
        form->FillDeviceList();
    })});

    clickRow(0);

    EXPECT_TRUE(answerer.planDone());
    EXPECT_FALSE(DeviceSelected);
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DroppedDuringTheClick,
                         testing::Values(Failing::Reset, Failing::Close),
                         [](const testing::TestParamInfo<Failing>& info) {
                             return std::string(info.param == Failing::Reset ? "InReset"
                                                                             : "InClose");
                         });

} // namespace
} // namespace rarizoz::Unit1

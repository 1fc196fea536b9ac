// Button1: the confirmation, the checks before the write, the write and its dialogs.
#include "platform/toolkit/application.hpp"
#include "tests/unit/ui/form_fixture.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::Unit1 {
namespace {

using test::Answer;
using test::FtFunction;
using toolkit::TMsgDlgType;

const QString kConfirmation =
    QStringLiteral("Nach dem ändern der VID/PID funktioniert der Velquor Treiber \r\n"
                   "nicht mehr unter Windows. Sie können jedoch den Standard Treiber von\r\n"
                   "FTDI nutzen. \r\n"
                   "Unter Linux wird das Device nach dem ändern der VID/PID ohne Modifikation \r\n"
                   "des Treibers ftdi_sio nutzbar.\r\n"
                   "\r\n"
                   "Wollen sie das wirklich tun?");
const QString kDone =
    QStringLiteral("VID/PID geändert!\r\n"
                   "Die Änderung wird erst nach erneuten anschliessen des Gerätes sichtbar.\r\n"
                   "Ab jetzt benötigen sie unter Windows den original FTDI Treiber.");
const QString kNoSelection = QStringLiteral("Markieren sie zuerst ein Device...");
const QString kAlreadyDefault = QStringLiteral("Die VID/PID ist bereits FTDI Standard...");

// What a dialog shows, how it is answered, and how many FT_* calls the press had made
// when it appeared.
struct Step {
    QString caption;
    TMsgDlgType kind;
    bool icon;
    QStringList buttons;
    QString defaultButton;
    QString message;
    std::size_t callsBefore;
    Answer answer = Answer::click("OK");
};

Step confirmation(Answer how = Answer::click("&Ja")) {
    return {"Informationen", toolkit::mtInformation, true, {"&Ja", "&Nein"},
            "&Ja",           kConfirmation,          0,    std::move(how)};
}

Step plain(const QString& message, std::size_t callsBefore) {
    return {"VIR/UVE Rarizoz", toolkit::mtCustom, false, {"OK"}, "OK", message, callsBefore};
}

Step done(std::size_t callsBefore) {
    return {"Informationen", toolkit::mtInformation, true, {"OK"}, "OK", kDone, callsBefore};
}

Step error(const char* message, std::size_t callsBefore) {
    return {"Fehler",   toolkit::mtError, true, {"OK"}, "OK", QString::fromLatin1(message),
            callsBefore};
}

struct Press {
    // Runs before the press, after the row was clicked.
    std::function<void(test::FtScript&)> before;
    std::vector<Step> steps;
    std::vector<FtFunction> calls;
    // The record's IDs afterwards.
    WORD vendorId;
    WORD productId;
};

struct Road {
    const char* name;
    WORD vendorId;
    WORD productId;
    bool select;
    std::vector<Press> presses;
};

void PrintTo(const Road& R, std::ostream* Out) {
    *Out << R.name;
}

void nothing(test::FtScript&) {}

const std::vector<FtFunction> kWrite{FtFunction::OpenEx, FtFunction::ResetDevice,
                                     FtFunction::EE_Program, FtFunction::Close};
const std::vector<FtFunction> kNoWrite{FtFunction::OpenEx, FtFunction::ResetDevice,
                                       FtFunction::Close};

const Road kRoads[] = {
    {"No",
     0x1209,
     0x0001,
     true,
     {{nothing, {confirmation(Answer::click("&Nein"))}, {}, 0x1209, 0x0001}}},
    {"Escape",
     0x1209,
     0x0001,
     true,
     {{nothing, {confirmation(Answer::escape())}, {}, 0x1209, 0x0001}}},
    {"CloseBox",
     0x1209,
     0x0001,
     true,
     {{nothing, {confirmation(Answer::closeBox())}, {}, 0x1209, 0x0001}}},
    {"NoSelection",
     0x1209,
     0x0001,
     false,
     {{nothing, {confirmation(), plain(kNoSelection, 0)}, {}, 0, 0}}},
    {"NoSelectionAnsweredNo",
     0x1209,
     0x0001,
     false,
     {{nothing, {confirmation(Answer::click("&Nein"))}, {}, 0, 0}}},
    // The dialog shows while the chip is open; the close follows it.
    {"AlreadyDefaultByVidAlone",
     0x0403,
     0x1234,
     true,
     {{nothing, {confirmation(), plain(kAlreadyDefault, 2)}, kNoWrite, 0x0403, 0x1234}}},
    {"AlreadyDefaultByPidAlone",
     0xABCD,
     0x6001,
     true,
     {{nothing, {confirmation(), plain(kAlreadyDefault, 2)}, kNoWrite, 0xABCD, 0x6001}}},
    {"ChangedThenASecondPress",
     0x1209,
     0x0001,
     true,
     {{nothing, {confirmation(), done(4)}, kWrite, 0x0403, 0x6001},
      {nothing, {confirmation(), plain(kAlreadyDefault, 2)}, kNoWrite, 0x0403, 0x6001}}},
    {"FailedWriteThenASecondPressTriesAgain",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.programStatus = FT_EEPROM_WRITE_FAILED; },
       {confirmation(), error("FT_EE_Program - EEPROM write failed...", 3)},
       kWrite,
       0x1209,
       0x0001},
      {[](test::FtScript& s) { s.programStatus = FT_OK; },
       {confirmation(), done(4)},
       kWrite,
       0x0403,
       0x6001}}},
    {"FailedOpen",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.openStatus = FT_DEVICE_NOT_FOUND; },
       {confirmation(), error("Open_USB_Device_By_Serial_Number - Device not found...", 1)},
       {FtFunction::OpenEx},
       0x1209,
       0x0001}}},
    {"FailedResetGoesOnToTheWrite",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.resetStatus = FT_IO_ERROR; },
       {confirmation(), error("FT_ResetDevice - General IO error...", 2), done(4)},
       kWrite,
       0x0403,
       0x6001}}},
    {"FailedCloseAfterAGoodWriteStillSaysDone",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.closeStatus = FT_IO_ERROR; },
       {confirmation(), error("FT_Close - General IO error...", 4), done(4)},
       kWrite,
       0x0403,
       0x6001}}},
};

std::vector<unsigned char> BytesOf(const FT_PROGRAM_DATA& Record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Record);
    return {bytes, bytes + sizeof Record};
}

class ChangeTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        toolkit::Application->Title = QStringLiteral("VIR/UVE Rarizoz");
    }
    void TearDown() override { toolkit::Application->Title.clear(); }

    // Presses Button1 with the mouse, answering each dialog as its step says and noting
    // how many FT_* calls had been made when it appeared.
    std::vector<test::SeenDialog> pressButton1(const std::vector<Step>& steps,
                                               std::vector<std::size_t>& callsAtDialogs) {
        std::vector<Answer> plan;
        for (const Step& step : steps) {
            Answer answer = step.answer;
            answer.whileOpen = [&callsAtDialogs] {
                callsAtDialogs.push_back(test::ftScript().calls.size());
            };
            plan.push_back(answer);
        }
        test::DialogAnswerer answerer(plan);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        EXPECT_TRUE(answerer.planDone());
        return answerer.seen();
    }
};

class Button1Road : public ChangeTest, public testing::WithParamInterface<Road> {};

TEST_P(Button1Road, ShowsItsDialogsInOrderAndMakesItsCalls) {
    const Road& road = GetParam();
    serveChips({{"FTCHG001", road.vendorId, road.productId}});
    showForm();
    if (road.select) {
        clickRow(0);
        ASSERT_TRUE(DeviceSelected);
    }
    const FT_PROGRAM_DATA read = D2XXUnit::EEProgramData;
    const QString vidShown = form->vid->text();
    const QString pidShown = form->pid->text();

    for (std::size_t p = 0; p < road.presses.size(); ++p) {
        SCOPED_TRACE("press " + std::to_string(p + 1));
        const Press& press = road.presses[p];
        press.before(ftScript());
        ftScript().calls.clear();
        std::vector<std::size_t> callsAtDialogs;

        const std::vector<test::SeenDialog> seen = pressButton1(press.steps, callsAtDialogs);

        ASSERT_EQ(seen.size(), press.steps.size());
        ASSERT_EQ(callsAtDialogs.size(), press.steps.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE("dialog " + std::to_string(i + 1));
            const Step& step = press.steps[i];
            EXPECT_EQ(seen[i].caption, step.caption);
            EXPECT_EQ(seen[i].kind, step.kind);
            EXPECT_EQ(seen[i].hasIcon, step.icon);
            EXPECT_EQ(seen[i].buttons, step.buttons);
            EXPECT_EQ(seen[i].defaultButton, step.defaultButton);
            EXPECT_EQ(seen[i].message, step.message);
            EXPECT_EQ(callsAtDialogs[i], step.callsBefore);
        }
        EXPECT_EQ(functionsCalled(), press.calls);
        for (const test::FtCall& call : ftScript().callsOf(FtFunction::OpenEx)) {
            EXPECT_EQ(call.openText, "FTCHG001");
        }
        // What is written is the record read at selection time with the defaults in it.
        FT_PROGRAM_DATA expected = read;
        expected.VendorId = 0x0403;
        expected.ProductId = 0x6001;
        for (const test::FtCall& call : ftScript().callsOf(FtFunction::EE_Program)) {
            EXPECT_EQ(call.recordAddress, &D2XXUnit::EEProgramData);
            EXPECT_EQ(call.recordBytes, BytesOf(expected));
        }
        EXPECT_EQ(D2XXUnit::EEProgramData.VendorId, press.vendorId);
        EXPECT_EQ(D2XXUnit::EEProgramData.ProductId, press.productId);
        EXPECT_EQ(DeviceSelected, road.select);
        EXPECT_EQ(form->vid->text(), vidShown);
        EXPECT_EQ(form->pid->text(), pidShown);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, Button1Road, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChangeTest, WhatIsTypedIntoTheBoxesHasNoEffect) {
    serveChips({{"FTCHG001", 0x1209, 0x0001}});
    showForm();
    clickRow(0);
    form->vid->selectAll();
    QTest::keyClicks(form->vid, QStringLiteral("0403"));
    form->pid->selectAll();
    QTest::keyClicks(form->pid, QStringLiteral("6001"));
    ASSERT_EQ(form->vid->text(), QStringLiteral("0403"));
    ftScript().calls.clear();
    std::vector<std::size_t> callsAtDialogs;
    const auto seen = pressButton1({confirmation(), done(4)}, callsAtDialogs);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, kDone);
    const auto programs = ftScript().callsOf(FtFunction::EE_Program);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].record.VendorId, 0x0403);
    EXPECT_EQ(programs[0].record.ProductId, 0x6001);
}

// A device change handled while a dialog of the press is open: it drops the selection and
// lists the devices anew, as the device-change reaction does.
class Relisting : public ChangeTest {
protected:
    std::function<void()> Relist() {
        return [this] {
            ftScript().devices = sampleDevices(2, "NEU");
            DeviceSelected = false;
            form->FillDeviceList();
        };
    }
};

QStringList messages(const test::DialogAnswerer& answerer) {
    QStringList messages;
    for (const test::SeenDialog& seen : answerer.seen()) {
        messages.append(seen.message);
    }
    return messages;
}

TEST_F(Relisting, InTheResetsErrorDialogWritesNothingClosesAndAsksForASelection) {
    serveChips({{"FTCHG001", 0x1209, 0x0001}});
    showForm();
    clickRow(0);
    ftScript().resetStatus = FT_IO_ERROR;
    ftScript().calls.clear();
    std::size_t callsAtNoSelection = 0;
    test::DialogAnswerer answerer(
        {Answer::click("&Ja"), Answer::click("OK", Relist()),
         Answer::click("OK", [&] { callsAtNoSelection = ftScript().calls.size(); })});

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_TRUE(answerer.planDone());
    // The listing has put another chip's serial where the record's string points.
    EXPECT_STREQ(D2XXUnit::EEProgramData.SerialNumber, "NEUSN1");
    EXPECT_EQ(messages(answerer),
              (QStringList{kConfirmation, "FT_ResetDevice - General IO error...", kNoSelection}));
    EXPECT_TRUE(ftScript().callsOf(FtFunction::EE_Program).empty());
    ASSERT_EQ(ftScript().callsOf(FtFunction::Close).size(), 1u);
    // The chip was closed before the dialog appeared.
    ASSERT_GT(callsAtNoSelection, 0u);
    EXPECT_EQ(ftScript().calls[callsAtNoSelection - 1].function, FtFunction::Close);
    EXPECT_EQ(ftScript().calls.size(), callsAtNoSelection);
    EXPECT_EQ(answerer.seen()[2].caption, QStringLiteral("VIR/UVE Rarizoz"));
    EXPECT_FALSE(DeviceSelected);
}

TEST_F(Relisting, DuringTheConfirmationLeadsToTheNoSelectionDialogAndOpensNothing) {
    serveChips({{"FTCHG001", 0x1209, 0x0001}});
    showForm();
    clickRow(0);
    ftScript().calls.clear();
    test::DialogAnswerer answerer({Answer::click("&Ja", Relist())});

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_EQ(messages(answerer), (QStringList{kConfirmation, kNoSelection}));
    EXPECT_TRUE(ftScript().callsOf(FtFunction::OpenEx).empty());
    EXPECT_TRUE(ftScript().callsOf(FtFunction::EE_Program).empty());
}

} // namespace
} // namespace rarizoz::Unit1

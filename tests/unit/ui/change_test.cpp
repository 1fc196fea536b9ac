// Button1: the confirmation, the checks before the write, the write and its dialogs.
#include "form_fixture.hpp"
#include "platform/toolkit/application.hpp"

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
    Answer answer = Answer::Click("OK");
};

Step Confirmation(Answer How = Answer::Click("&Ja")) {
    return {"Informationen", toolkit::mtInformation, true, {"&Ja", "&Nein"},
            "&Ja",           kConfirmation,          0,    std::move(How)};
}

Step Plain(const QString& Message, std::size_t CallsBefore) {
    return {"VIR/UVE Rarizoz", toolkit::mtCustom, false, {"OK"}, "OK", Message, CallsBefore};
}

Step Done(std::size_t CallsBefore) {
    return {"Informationen", toolkit::mtInformation, true, {"OK"}, "OK", kDone, CallsBefore};
}

Step Error(const char* Message, std::size_t CallsBefore) {
    return {"Fehler",   toolkit::mtError, true, {"OK"}, "OK", QString::fromLatin1(Message),
            CallsBefore};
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

void Nothing(test::FtScript&) {}

const std::vector<FtFunction> kWrite{FtFunction::OpenEx, FtFunction::ResetDevice,
                                     FtFunction::EE_Program, FtFunction::Close};
const std::vector<FtFunction> kNoWrite{FtFunction::OpenEx, FtFunction::ResetDevice,
                                       FtFunction::Close};

const Road kRoads[] = {
    {"No",
     0x1209,
     0x0001,
     true,
     {{Nothing, {Confirmation(Answer::Click("&Nein"))}, {}, 0x1209, 0x0001}}},
    {"Escape",
     0x1209,
     0x0001,
     true,
     {{Nothing, {Confirmation(Answer::Escape())}, {}, 0x1209, 0x0001}}},
    {"CloseBox",
     0x1209,
     0x0001,
     true,
     {{Nothing, {Confirmation(Answer::CloseBox())}, {}, 0x1209, 0x0001}}},
    {"NoSelection",
     0x1209,
     0x0001,
     false,
     {{Nothing, {Confirmation(), Plain(kNoSelection, 0)}, {}, 0, 0}}},
    {"NoSelectionAnsweredNo",
     0x1209,
     0x0001,
     false,
     {{Nothing, {Confirmation(Answer::Click("&Nein"))}, {}, 0, 0}}},
    // The dialog shows while the chip is open; the close follows it.
    {"AlreadyDefaultByVidAlone",
     0x0403,
     0x1234,
     true,
     {{Nothing, {Confirmation(), Plain(kAlreadyDefault, 2)}, kNoWrite, 0x0403, 0x1234}}},
    {"AlreadyDefaultByPidAlone",
     0xABCD,
     0x6001,
     true,
     {{Nothing, {Confirmation(), Plain(kAlreadyDefault, 2)}, kNoWrite, 0xABCD, 0x6001}}},
    {"ChangedThenASecondPress",
     0x1209,
     0x0001,
     true,
     {{Nothing, {Confirmation(), Done(4)}, kWrite, 0x0403, 0x6001},
      {Nothing, {Confirmation(), Plain(kAlreadyDefault, 2)}, kNoWrite, 0x0403, 0x6001}}},
    {"FailedWriteThenASecondPressTriesAgain",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.programStatus = FT_EEPROM_WRITE_FAILED; },
       {Confirmation(), Error("FT_EE_Program - EEPROM write failed...", 3)},
       kWrite,
       0x1209,
       0x0001},
      {[](test::FtScript& s) { s.programStatus = FT_OK; },
       {Confirmation(), Done(4)},
       kWrite,
       0x0403,
       0x6001}}},
    {"FailedOpen",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.openStatus = FT_DEVICE_NOT_FOUND; },
       {Confirmation(), Error("Open_USB_Device_By_Serial_Number - Device not found...", 1)},
       {FtFunction::OpenEx},
       0x1209,
       0x0001}}},
    {"FailedResetGoesOnToTheWrite",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.resetStatus = FT_IO_ERROR; },
       {Confirmation(), Error("FT_ResetDevice - General IO error...", 2), Done(4)},
       kWrite,
       0x0403,
       0x6001}}},
    {"FailedCloseAfterAGoodWriteStillSaysDone",
     0x1209,
     0x0001,
     true,
     {{[](test::FtScript& s) { s.closeStatus = FT_IO_ERROR; },
       {Confirmation(), Error("FT_Close - General IO error...", 4), Done(4)},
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
    std::vector<test::SeenDialog> PressButton1(const std::vector<Step>& Steps,
                                               std::vector<std::size_t>& CallsAtDialogs) {
        std::vector<Answer> plan;
        for (const Step& step : Steps) {
            Answer answer = step.answer;
            answer.whileOpen = [&CallsAtDialogs] {
                CallsAtDialogs.push_back(test::Script().calls.size());
            };
            plan.push_back(answer);
        }
        test::DialogAnswerer answerer(plan);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        EXPECT_TRUE(answerer.PlanDone());
        return answerer.Seen();
    }
};

class Button1Road : public ChangeTest, public testing::WithParamInterface<Road> {};

TEST_P(Button1Road, ShowsItsDialogsInOrderAndMakesItsCalls) {
    const Road& road = GetParam();
    ServeChips({{"FTCHG001", road.vendorId, road.productId}});
    ShowForm();
    if (road.select) {
        ClickRow(0);
        ASSERT_TRUE(DeviceSelected);
    }
    const FT_PROGRAM_DATA read = D2XXUnit::EEProgramData;
    const QString vidShown = form->vid->text();
    const QString pidShown = form->pid->text();

    for (std::size_t p = 0; p < road.presses.size(); ++p) {
        SCOPED_TRACE("press " + std::to_string(p + 1));
        const Press& press = road.presses[p];
        press.before(Script());
        Script().calls.clear();
        std::vector<std::size_t> callsAtDialogs;

        const std::vector<test::SeenDialog> seen = PressButton1(press.steps, callsAtDialogs);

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
        EXPECT_EQ(FunctionsCalled(), press.calls);
        for (const test::FtCall& call : Script().CallsOf(FtFunction::OpenEx)) {
            EXPECT_EQ(call.openText, "FTCHG001");
        }
        // What is written is the record read at selection time with the defaults in it.
        FT_PROGRAM_DATA expected = read;
        expected.VendorId = 0x0403;
        expected.ProductId = 0x6001;
        for (const test::FtCall& call : Script().CallsOf(FtFunction::EE_Program)) {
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
    ServeChips({{"FTCHG001", 0x1209, 0x0001}});
    ShowForm();
    ClickRow(0);
    form->vid->selectAll();
    QTest::keyClicks(form->vid, QStringLiteral("0403"));
    form->pid->selectAll();
    QTest::keyClicks(form->pid, QStringLiteral("6001"));
    ASSERT_EQ(form->vid->text(), QStringLiteral("0403"));
    Script().calls.clear();
    std::vector<std::size_t> callsAtDialogs;
    const auto seen = PressButton1({Confirmation(), Done(4)}, callsAtDialogs);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].message, kDone);
    const auto programs = Script().CallsOf(FtFunction::EE_Program);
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
            Script().devices = Devices(2, "NEU");
            DeviceSelected = false;
            form->FillDeviceList();
        };
    }
};

QStringList Messages(const test::DialogAnswerer& Answerer) {
    QStringList messages;
    for (const test::SeenDialog& seen : Answerer.Seen()) {
        messages.append(seen.message);
    }
    return messages;
}

TEST_F(Relisting, InTheResetsErrorDialogWritesNothingClosesAndAsksForASelection) {
    ServeChips({{"FTCHG001", 0x1209, 0x0001}});
    ShowForm();
    ClickRow(0);
    Script().resetStatus = FT_IO_ERROR;
    Script().calls.clear();
    std::size_t callsAtNoSelection = 0;
    test::DialogAnswerer answerer(
        {Answer::Click("&Ja"), Answer::Click("OK", Relist()),
         Answer::Click("OK", [&] { callsAtNoSelection = Script().calls.size(); })});

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_TRUE(answerer.PlanDone());
    // The listing has put another chip's serial where the record's string points.
    EXPECT_STREQ(D2XXUnit::EEProgramData.SerialNumber, "NEUSN1");
    EXPECT_EQ(Messages(answerer),
              (QStringList{kConfirmation, "FT_ResetDevice - General IO error...", kNoSelection}));
    EXPECT_TRUE(Script().CallsOf(FtFunction::EE_Program).empty());
    ASSERT_EQ(Script().CallsOf(FtFunction::Close).size(), 1u);
    // The chip was closed before the dialog appeared.
    ASSERT_GT(callsAtNoSelection, 0u);
    EXPECT_EQ(Script().calls[callsAtNoSelection - 1].function, FtFunction::Close);
    EXPECT_EQ(Script().calls.size(), callsAtNoSelection);
    EXPECT_EQ(answerer.Seen()[2].caption, QStringLiteral("VIR/UVE Rarizoz"));
    EXPECT_FALSE(DeviceSelected);
}

TEST_F(Relisting, DuringTheConfirmationLeadsToTheNoSelectionDialogAndOpensNothing) {
    ServeChips({{"FTCHG001", 0x1209, 0x0001}});
    ShowForm();
    ClickRow(0);
    Script().calls.clear();
    test::DialogAnswerer answerer({Answer::Click("&Ja", Relist())});

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    EXPECT_EQ(Messages(answerer), (QStringList{kConfirmation, kNoSelection}));
    EXPECT_TRUE(Script().CallsOf(FtFunction::OpenEx).empty());
    EXPECT_TRUE(Script().CallsOf(FtFunction::EE_Program).empty());
}

} // namespace
} // namespace rarizoz::Unit1

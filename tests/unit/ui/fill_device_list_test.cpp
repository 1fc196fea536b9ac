// Filling the device list: bus states, failures, refresh and nested fillings.
#include "tests/unit/ui/form_fixture.hpp"

#include <functional>
#include <optional>
#include <string>

namespace rarizoz::Unit1 {
namespace {

using test::FtCall;
using test::FtFunction;

// The list calls a filling made: the count, then serial and description per index.
void expectQueriedIndices(const std::vector<FtCall>& calls, DWORD count) {
    ASSERT_EQ(calls.size(), 1 + 2 * static_cast<std::size_t>(count));
    EXPECT_EQ(calls[0].flags, FT_LIST_NUMBER_ONLY);
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(calls[1 + 2 * i].arg1, i);
        EXPECT_EQ(calls[1 + 2 * i].flags, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
        EXPECT_EQ(calls[2 + 2 * i].arg1, i);
        EXPECT_EQ(calls[2 + 2 * i].flags, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    }
}

struct BusCase {
    const char* name;
    std::function<void(test::FtScript&)> bus;
    // The module state an earlier filling left.
    DWORD countBefore;
    std::string stringBefore;
    std::vector<Row> rows;
    QStringList dialogs;
    DWORD queried;
};

void PrintTo(const BusCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

std::vector<Row> twelve() {
    std::vector<Row> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back({QStringLiteral("Gerät %1").arg(i + 1),
                        {QStringLiteral("FTSN%1").arg(i), QStringLiteral("FT Gerät %1").arg(i)}});
    }
    return rows;
}

const BusCase kBusCases[] = {
    {"NoDevice", [](test::FtScript&) {}, 0, "", {}, {}, 0},
    {"Three",
     [](test::FtScript& s) { s.devices = sampleDevices(3); },
     0,
     "",
     rowsFor(sampleDevices(3)),
     {},
     3},
    {"TwelveInAppendOrder",
     [](test::FtScript& s) { s.devices = sampleDevices(12); },
     0,
     "",
     twelve(),
     {},
     12},
    {"CountOfTwoToTheThirtyFirst",
     [](test::FtScript& s) {
         s.devices = sampleDevices(3);
         s.countValue = 0x80000000u;
     },
     0,
     "",
     {},
     {},
     0},
    {"CountOfAllOnes",
     [](test::FtScript& s) {
         s.devices = sampleDevices(3);
         s.countValue = 0xFFFFFFFFu;
     },
     0,
     "",
     {},
     {},
     0},
    {"SerialFailsAfterThePreviousDescription",
     [](test::FtScript& s) {
         s.devices = sampleDevices(3);
         s.serialStatus[1] = FT_IO_ERROR;
         s.failureBytes = "Muell";
     },
     0,
     "",
     {{"Gerät 1", {"FTSN0", "FT Gerät 0"}},
      {"Gerät 2", {"FT Gerät 0", "FT Gerät 1"}},
      {"Gerät 3", {"FTSN2", "FT Gerät 2"}}},
     {"GetFTDeviceSerialNo - General IO error..."},
     3},
    {"DescriptionFailsAfterItsOwnSerial",
     [](test::FtScript& s) {
         s.devices = sampleDevices(2);
         s.descriptionStatus[0] = FT_DEVICE_NOT_FOUND;
     },
     0,
     "",
     {{"Gerät 1", {"FTSN0", "FTSN0"}}, {"Gerät 2", {"FTSN1", "FT Gerät 1"}}},
     {"GetFTDeviceDescription - Device not found..."},
     2},
    {"TheVeryFirstSerialQueryFails",
     [](test::FtScript& s) {
         s.devices = sampleDevices(1);
         s.serialStatus[0] = FT_INVALID_HANDLE;
     },
     0,
     "",
     {{"Gerät 1", {"", "FT Gerät 0"}}},
     {"GetFTDeviceSerialNo - Invalid handle..."},
     1},
    {"FailedCountRunsOverTheEarlierCount",
     [](test::FtScript& s) { s.countStatus = FT_IO_ERROR; },
     2,
     "ALT",
     {{"Gerät 1", {"ALT", "ALT"}}, {"Gerät 2", {"ALT", "ALT"}}},
     {"GetFTDeviceCount - General IO error...", "GetFTDeviceSerialNo - Device not found...",
      "GetFTDeviceDescription - Device not found...", "GetFTDeviceSerialNo - Device not found...",
      "GetFTDeviceDescription - Device not found..."},
     2},
    {"FailedCountWithAValueTheLibraryStored",
     [](test::FtScript& s) {
         s.devices = sampleDevices(2);
         s.countStatus = FT_OTHER_ERROR;
         s.countStoredOnFailure = 1;
     },
     5,
     "",
     {{"Gerät 1", {"FTSN0", "FT Gerät 0"}}},
     {""},
     1},
    {"BytesShowAsLatin1",
     [](test::FtScript& s) {
         s.devices = {{"\xC4XYZ", "M\xFCnchen \xB5"}};
     },
     0,
     "",
     {{"Gerät 1", {"ÄXYZ", "München µ"}}},
     {},
     1},
};

class FillDeviceListBus : public FormTest, public testing::WithParamInterface<BusCase> {};

TEST_P(FillDeviceListBus, MakesOneRowPerCountedIndexWithWhatTheQueriesLeft) {
    const BusCase& c = GetParam();
    // Rows of an earlier filling, which the new one must remove.
    ftScript().devices = sampleDevices(4, "ALT");
    makeForm();
    ASSERT_EQ(listedRows().size(), 4u);

    test::resetScript();
    c.bus(ftScript());
    D2XXUnit::DeviceCount = c.countBefore;
    D2XXUnit::DeviceString = c.stringBefore;
    test::DialogAnswerer answerer;

    form->FillDeviceList();

    EXPECT_EQ(listedRows(), c.rows);
    EXPECT_EQ(answerer.texts(), c.dialogs);
    expectQueriedIndices(ftScript().calls, c.queried);
    EXPECT_EQ(form->ListView1->SelCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BusStates, FillDeviceListBus, testing::ValuesIn(kBusCases),
                         [](const testing::TestParamInfo<BusCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FormTest, AFailingQueryShowsTheErrorDialogWithItsCaptionTextAndButton) {
    ftScript().countStatus = FT_NOT_SUPPORTED;
    test::DialogAnswerer answerer;
    makeForm();
    ASSERT_EQ(answerer.seen().size(), 1u);
    const test::SeenDialog& seen = answerer.seen().front();
    EXPECT_EQ(seen.caption, QStringLiteral("Fehler"));
    EXPECT_EQ(seen.text, QStringLiteral("GetFTDeviceCount - Other error ..."));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_EQ(seen.defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(seen.hasIcon);
}

TEST_F(FormTest, RefreshWithASelectionOnlyDropsItAndTheNextOneFillsAnew) {
    ftScript().devices = sampleDevices(2);
    makeForm();
    form->ListView1->setCurrentIndex(form->ListView1->model()->index(1, 0));
    form->vid->setText(QStringLiteral("1209"));
    form->pid->setText(QStringLiteral("0001"));
    DeviceSelected = true;
    SelectedSerial = "FTSN1";
    ftScript().devices = sampleDevices(3, "NEU");
    ftScript().calls.clear();

    form->Button3->click();
    EXPECT_FALSE(DeviceSelected);
    EXPECT_TRUE(ftScript().calls.empty());
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(2)));
    EXPECT_EQ(form->ListView1->Selected().Index(), 1);
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));

    form->Button3->click();
    EXPECT_FALSE(DeviceSelected);
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(3, "NEU")));
    EXPECT_EQ(form->ListView1->SelCount(), 0);
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));
    EXPECT_EQ(SelectedSerial, "FTSN1");
}

TEST_F(FormTest, RefreshWithoutASelectionFillsAtOnce) {
    makeForm();
    ASSERT_TRUE(listedRows().empty());
    ftScript().devices = sampleDevices(3);
    ftScript().calls.clear();
    form->Button3->click();
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(3)));
    expectQueriedIndices(ftScript().calls, 3);
    EXPECT_FALSE(DeviceSelected);
}

// Nested fillings: while the outer filling waits in an error dialog, a second filling
// (as a device change would start) runs inside that dialog on a changed bus.
enum class Wait { InCount, InSerial, InDescription };

struct NestCase {
    const char* name;
    Wait where;
    int newDevices;
};

void PrintTo(const NestCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class NestedFilling : public FormTest, public testing::WithParamInterface<NestCase> {};

TEST_P(NestedFilling, TheOuterFillingLeavesTheListToTheNewerOne) {
    const NestCase& c = GetParam();
    makeForm();
    ftScript().devices = sampleDevices(3, "ALT");
    switch (c.where) {
    case Wait::InCount:
        ftScript().countStatus = FT_IO_ERROR;
        ftScript().countStoredOnFailure = 3;
        break;
    case Wait::InSerial:
        ftScript().serialStatus[1] = FT_IO_ERROR;
        break;
    case Wait::InDescription:
        ftScript().descriptionStatus[1] = FT_IO_ERROR;
        break;
    }
    std::size_t callsAtInnerEnd = 0;
    test::DialogAnswerer answerer({test::Answer::click("OK", [&] {
        test::resetScript();
        ftScript().devices = sampleDevices(c.newDevices, "NEU");
        form->FillDeviceList();
        callsAtInnerEnd = ftScript().calls.size();
    })});

    form->FillDeviceList();

    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(c.newDevices, "NEU")));
    for (const Row& row : listedRows()) {
        EXPECT_EQ(row.subItems.size(), 2);
    }
    // Once overtaken, the outer filling queried nothing more.
    EXPECT_EQ(ftScript().calls.size(), callsAtInnerEnd);
    EXPECT_EQ(answerer.seen().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, NestedFilling,
                         testing::Values(NestCase{"InCountFewer", Wait::InCount, 1},
                                         NestCase{"InCountMore", Wait::InCount, 5},
                                         NestCase{"InSerialFewer", Wait::InSerial, 1},
                                         NestCase{"InSerialMore", Wait::InSerial, 5},
                                         NestCase{"InDescriptionFewer", Wait::InDescription, 2},
                                         NestCase{"InDescriptionMore", Wait::InDescription, 4},
                                         NestCase{"InSerialNoneLeft", Wait::InSerial, 0}),
                         [](const testing::TestParamInfo<NestCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FormTest, FillingsNestedTwoDeepEndWithTheInnermostFillingsRows) {
    makeForm();
    ftScript().devices = sampleDevices(3, "A");
    ftScript().serialStatus[0] = FT_IO_ERROR;
    test::DialogAnswerer answerer({test::Answer::click("OK",
                                                       [&] {
                                                           test::resetScript();
                                                           ftScript().devices =
                                                               sampleDevices(4, "B");
                                                           ftScript().descriptionStatus[1] =
                                                               FT_IO_ERROR;
                                                           form->FillDeviceList();
                                                       }),
                                   test::Answer::click("OK", [&] {
                                       test::resetScript();
                                       ftScript().devices = sampleDevices(2, "C");
                                       form->FillDeviceList();
                                   })});

    form->FillDeviceList();

    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(2, "C")));
    EXPECT_TRUE(answerer.planDone());
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[1].depth, 1);
}

TEST_F(FormTest, AFillingAfterANestedOneRunsInFull) {
    // The overtaking check must not stop a filling that started after the others ended.
    makeForm();
    ftScript().devices = sampleDevices(2);
    ftScript().serialStatus[0] = FT_IO_ERROR;
    test::DialogAnswerer answerer({test::Answer::click("OK", [&] { form->FillDeviceList(); })});
    form->FillDeviceList();
    test::resetScript();
    ftScript().devices = sampleDevices(3, "X");
    form->FillDeviceList();
    EXPECT_EQ(listedRows(), rowsFor(sampleDevices(3, "X")));
}

} // namespace
} // namespace rarizoz::Unit1

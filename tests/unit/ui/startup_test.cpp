// Start-up through the application object, and the ways the program ends.
#include "platform/toolkit/application.hpp"
#include "tests/unit/ui/form_fixture.hpp"

#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace rarizoz::Unit1 {
namespace {

using toolkit::Application;

class StartUp : public FormTest {
protected:
    void TearDown() override { Application->Title.clear(); }

    void createMainForm() {
        Application->Title = QStringLiteral("VIR/UVE Rarizoz");
        Application->CreateForm(Form1);
    }
};

TEST_F(StartUp, TheInitialFillingsDialogsComeBeforeTheWindowOpens) {
    ftScript().devices = sampleDevices(2);
    ftScript().serialStatus[0] = FT_IO_ERROR;
    bool formExisted = false;
    bool formVisible = true;
    test::DialogAnswerer answerer({test::Answer::click("OK", [&] {
        formExisted = Form1 != nullptr;
        formVisible = Form1 != nullptr && Form1->isVisible();
    })});

    createMainForm();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_TRUE(formExisted);
    EXPECT_FALSE(formVisible);
    EXPECT_EQ(answerer.texts(), QStringList{"GetFTDeviceSerialNo - General IO error..."});

    std::vector<Row> rowsWhenOpen;
    bool panelShown = true;
    QTimer::singleShot(0, Form1, [&] {
        rowsWhenOpen = rowsOf(*Form1);
        panelShown = Form1->Panel1->isVisible();
        Form1->Button2->click();
    });
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_EQ(rowsWhenOpen, (std::vector<Row>{{"Gerät 1", {"", "FT Gerät 0"}},
                                              {"Gerät 2", {"FTSN1", "FT Gerät 1"}}}));
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(Form1, nullptr);
}

struct EndCase {
    const char* name;
    std::function<void(TForm1&)> end;
};

void PrintTo(const EndCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class Ending : public StartUp, public testing::WithParamInterface<EndCase> {};

TEST_P(Ending, ClosesTheWindowAndEndsTheEventLoopWithStatusZero) {
    createMainForm();
    QPointer<TForm1> window(Form1);
    bool wasShown = false;
    QTimer::singleShot(0, Form1, [&] {
        wasShown = Form1->isVisible();
        GetParam().end(*Form1);
    });
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(wasShown);
    EXPECT_TRUE(window.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Ending,
    testing::Values(EndCase{"BeendenClicked",
                            [](TForm1& f) { QTest::mouseClick(f.Button2, Qt::LeftButton); }},
                    EndCase{"BeendenByKeyboard",
                            [](TForm1& f) {
                                f.Button2->setFocus();
                                QTest::keyClick(f.Button2, Qt::Key_Return);
                            }},
                    EndCase{"CloseBox", [](TForm1& f) { f.close(); }}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::Unit1

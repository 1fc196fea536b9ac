// The list driven from the keyboard after a click: a key that moves the highlight drops the
// chip read before, without reading another; Space or Enter reads the highlighted one.
#include "tests/unit/ui/form_fixture.hpp"

#include <QApplication>

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::Unit1 {
namespace {

using test::FtFunction;

const std::vector<FtFunction> kSelectionCalls{FtFunction::OpenEx, FtFunction::ResetDevice,
                                              FtFunction::EE_Read, FtFunction::Close};
const QString kNoSelection = QStringLiteral("Markieren sie zuerst ein Device...");

class KeyboardTest : public FormTest {
protected:
    // Three chips; the first one clicked, the list with the focus as after that click.
    void SetUp() override {
        FormTest::SetUp();
        serveChips({{"FTKEY001", 0x1209, 0x0001},
                    {"FTKEY002", 0x1209, 0x0002},
                    {"FTKEY003", 0x1209, 0x0003}});
        showForm();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        clickRow(0);
        ASSERT_TRUE(DeviceSelected);
        ASSERT_EQ(form->pid->text(), QStringLiteral("0001"));
        ASSERT_EQ(QApplication::focusWidget(), form->ListView1);
        ftScript().calls.clear();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form->ListView1, key, modifiers);
    }

    // Button1 pressed with the mouse and confirmed: the dialogs it brought.
    QStringList change() {
        test::DialogAnswerer answerer({test::Answer::click("&Ja")});
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QStringList texts = answerer.texts();
        texts.removeFirst(); // the confirmation
        return texts;
    }

    int highlighted() const { return form->ListView1->Selected().Index(); }
};

struct MoveCase {
    const char* name;
    Qt::Key key;
    int highlightedAfter;
};

void PrintTo(const MoveCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class KeyboardMove : public KeyboardTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(KeyboardMove, DropsTheChipReadBeforeAndEmptiesTheBoxesWithoutReadingAnother) {
    const MoveCase& c = GetParam();
    test::DialogAnswerer answerer;

    press(c.key);

    EXPECT_EQ(highlighted(), c.highlightedAfter);
    EXPECT_FALSE(DeviceSelected);
    EXPECT_TRUE(form->vid->text().isEmpty());
    EXPECT_TRUE(form->pid->text().isEmpty());
    EXPECT_TRUE(ftScript().calls.empty());
    EXPECT_TRUE(answerer.seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardMove,
                         testing::Values(MoveCase{"Down", Qt::Key_Down, 1},
                                         MoveCase{"End", Qt::Key_End, 2},
                                         MoveCase{"PageDown", Qt::Key_PageDown, 2},
                                         // "Gerät 2", the next caption beginning so.
                                         MoveCase{"FirstLetter", Qt::Key_G, 1}),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KeyboardTest, AChangeAfterAMoveWritesNoChipAndAsksForOneToBeMarked) {
    press(Qt::Key_Down);
    ASSERT_EQ(highlighted(), 1);

    EXPECT_EQ(change(), QStringList{kNoSelection});
    EXPECT_TRUE(ftScript().calls.empty());
}

TEST_F(KeyboardTest, AHeldArrowKeyReadsNoChip) {
    for (int i = 0; i < 30; ++i) {
        press(i % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    EXPECT_TRUE(ftScript().calls.empty());
    EXPECT_FALSE(DeviceSelected);
}

TEST_F(KeyboardTest, AKeyThatMovesNothingKeepsTheChipReadBefore) {
    press(Qt::Key_Up);
    press(Qt::Key_Home);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_TRUE(DeviceSelected);
    EXPECT_EQ(SelectedSerial, "FTKEY001");
    EXPECT_EQ(form->pid->text(), QStringLiteral("0001"));
    EXPECT_TRUE(ftScript().calls.empty());
}

class ChoosingKey : public KeyboardTest, public testing::WithParamInterface<Qt::Key> {};

TEST_P(ChoosingKey, ReadsTheHighlightedChipAsAClickDoesAndTheChangeThenWritesThatOne) {
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ftScript().calls.clear();

    press(GetParam(), GetParam() == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    EXPECT_EQ(functionsCalled(), kSelectionCalls);
    ASSERT_FALSE(ftScript().calls.empty());
    EXPECT_EQ(ftScript().calls[0].openText, "FTKEY003");
    EXPECT_TRUE(DeviceSelected);
    EXPECT_EQ(SelectedSerial, "FTKEY003");
    EXPECT_EQ(form->vid->text(), QStringLiteral("1209"));
    EXPECT_EQ(form->pid->text(), QStringLiteral("0003"));
    EXPECT_EQ(highlighted(), 2);

    ftScript().calls.clear();
    change();
    const auto opens = ftScript().callsOf(FtFunction::OpenEx);
    ASSERT_EQ(opens.size(), 1U);
    EXPECT_EQ(opens[0].openText, "FTKEY003");
    EXPECT_EQ(ftScript().callsOf(FtFunction::EE_Program).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Keys, ChoosingKey,
                         testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter),
                         [](const testing::TestParamInfo<Qt::Key>& info) {
                             return std::string(info.param == Qt::Key_Space    ? "Space"
                                                : info.param == Qt::Key_Return ? "Return"
                                                                               : "Enter");
                         });

} // namespace
} // namespace rarizoz::Unit1

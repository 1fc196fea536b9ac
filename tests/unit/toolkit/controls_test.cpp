#include "platform/toolkit/controls.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

namespace rarizoz::toolkit {
namespace {

class ButtonTest : public testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 100);
        first = new TButton(QStringLiteral("Eins"), &window);
        first->setGeometry(0, 0, 80, 30);
        second = new TButton(QStringLiteral("Zwei\r\nZeilen"), &window);
        second->setGeometry(0, 40, 80, 40);
        first->OnClick = [this](QObject* Sender) {
            ++firstClicks;
            sender = Sender;
        };
        second->OnClick = [this](QObject*) { ++secondClicks; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    TButton* first = nullptr;
    TButton* second = nullptr;
    int firstClicks = 0;
    int secondClicks = 0;
    QObject* sender = nullptr;
};

TEST_F(ButtonTest, AClickRunsOnClickWithTheButtonAsSender) {
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(firstClicks, 1);
    EXPECT_EQ(sender, first);
}

TEST_F(ButtonTest, EnterAndSpacePressOnlyTheFocusedButtonAndEscapeNone) {
    second->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Return);
    QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(second, Qt::Key_Space);
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(secondClicks, 3);
    EXPECT_EQ(firstClicks, 0);
    EXPECT_FALSE(first->isDefault());
    EXPECT_FALSE(second->isDefault());
    EXPECT_FALSE(first->autoDefault());
}

TEST_F(ButtonTest, ACrLfInTheCaptionBreaksItIntoTwoLines) {
    EXPECT_EQ(second->text(), QStringLiteral("Zwei\nZeilen"));
    EXPECT_GE(second->sizeHint().height(), 2 * second->fontMetrics().height());
}

TEST(Panel, IsARaisedCentredFrameThatNeverTakesTheFocus) {
    TPanel panel(QStringLiteral("Bitte warten..."), nullptr);
    EXPECT_EQ(panel.text(), QStringLiteral("Bitte warten..."));
    EXPECT_EQ(panel.frameShape(), QFrame::Panel);
    EXPECT_EQ(panel.frameShadow(), QFrame::Raised);
    EXPECT_EQ(panel.lineWidth(), 1);
    EXPECT_EQ(panel.alignment(), Qt::AlignCenter);
    EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(panel.autoFillBackground());
    EXPECT_EQ(panel.backgroundRole(), QPalette::Button);
    EXPECT_EQ(panel.foregroundRole(), QPalette::WindowText);
}

} // namespace
} // namespace rarizoz::toolkit

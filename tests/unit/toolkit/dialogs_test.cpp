#include "platform/toolkit/application.hpp"
#include "platform/toolkit/dialogs.hpp"
#include "tests/support/dialog_answerer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace rarizoz::toolkit {
namespace {

using test::Answer;
using test::DialogAnswerer;

struct LookCase {
    const char* name;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    QString caption;
    bool icon;
    QStringList labels;
    QString defaultButton;
};

void PrintTo(const LookCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class MessageDlgLook : public testing::TestWithParam<LookCase> {
protected:
    void SetUp() override { Application->Title = QStringLiteral("VIR/UVE Rarizoz"); }
};

TEST_P(MessageDlgLook, ShowsCaptionIconButtonsAndText) {
    const LookCase& c = GetParam();
    DialogAnswerer answerer({Answer::escape()});
    MessageDlg(QStringLiteral("erste Zeile \r\nzweite Zeile"), c.type, c.buttons, 0);

    ASSERT_EQ(answerer.seen().size(), 1u);
    const test::SeenDialog& seen = answerer.seen().front();
    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.kind, c.type);
    EXPECT_EQ(seen.hasIcon, c.icon);
    EXPECT_EQ(seen.buttons, c.labels);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.text, QStringLiteral("erste Zeile \nzweite Zeile"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageDlgLook,
    testing::Values(LookCase{"ErrorOk", mtError, mbOK, "Fehler", true, {"OK"}, "OK"},
                    LookCase{
                        "InformationOk", mtInformation, mbOK, "Informationen", true, {"OK"}, "OK"},
                    LookCase{"InformationYesNo",
                             mtInformation,
                             mbYes | mbNo,
                             "Informationen",
                             true,
                             {"&Ja", "&Nein"},
                             "&Ja"},
                    LookCase{"PlainOk", mtCustom, mbOK, "VIR/UVE Rarizoz", false, {"OK"}, "OK"},
                    LookCase{"PlainNoYesInAnyOrder",
                             mtCustom,
                             mbNo | mbYes,
                             "VIR/UVE Rarizoz",
                             false,
                             {"&Ja", "&Nein"},
                             "&Ja"}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST(MessageDlgLook, PlainCaptionFollowsTheApplicationTitle) {
    Application->Title = QStringLiteral("Anderer Titel");
    DialogAnswerer answerer;
    MessageDlg(QStringLiteral("x"), mtCustom, mbOK);
    Application->Title = QStringLiteral("VIR/UVE Rarizoz");
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen().front().caption, QStringLiteral("Anderer Titel"));
}

struct AnswerCase {
    const char* name;
    TMsgDlgButtons buttons;
    Answer answer;
    TModalResult expected;
};

void PrintTo(const AnswerCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class MessageDlgAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(MessageDlgAnswer, ReturnsWhatTheUserChose) {
    const AnswerCase& c = GetParam();
    DialogAnswerer answerer({c.answer});
    EXPECT_EQ(MessageDlg(QStringLiteral("Frage?"), mtInformation, c.buttons, 0), c.expected);
    EXPECT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.planDone());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageDlgAnswer,
    testing::Values(AnswerCase{"Yes", mbYes | mbNo, Answer::click("&Ja"), mrYes},
                    AnswerCase{"No", mbYes | mbNo, Answer::click("&Nein"), mrNo},
                    AnswerCase{"EscapeIsNoAnswer", mbYes | mbNo, Answer::escape(), mrNone},
                    AnswerCase{"CloseBoxIsNoAnswer", mbYes | mbNo, Answer::closeBox(), mrNone},
                    AnswerCase{"Ok", mbOK, Answer::click("OK"), mrOk},
                    AnswerCase{"OkDialogEscape", mbOK, Answer::escape(), mrNone}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(MessageDlgKeys, EnterPressesTheDefaultYes) {
    DialogAnswerer answerer({Answer::click("&Nein", [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    })});
    // The step answered with Enter before "&Nein" could be clicked.
    EXPECT_EQ(MessageDlg(QStringLiteral("Frage?"), mtInformation, mbYes | mbNo, 0), mrYes);
}

TEST(MessageDlgNesting, ADialogOpenedWhileAnotherWaitsIsAnsweredFirst) {
    TModalResult inner = mrNone;
    DialogAnswerer answerer(
        {Answer::click("OK",
                       [&inner] { inner = MessageDlg(QStringLiteral("innen"), mtError, mbOK, 0); }),
         Answer::click("OK")});
    EXPECT_EQ(MessageDlg(QStringLiteral("aussen"), mtInformation, mbOK, 0), mrOk);
    EXPECT_EQ(inner, mrOk);
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.texts(), (QStringList{"aussen", "innen"}));
    EXPECT_EQ(answerer.seen()[1].depth, 1);
}

} // namespace
} // namespace rarizoz::toolkit

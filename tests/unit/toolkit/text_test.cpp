#include "platform/toolkit/text.hpp"

#include "tests/support/qt_printers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rarizoz::toolkit {
namespace {

TEST(Latin1, EveryByteValueMakesItsCharacterAndComesBack) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    const QString text = fromLatin1(bytes);
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text.at(b).unicode(), b);
    }
    EXPECT_EQ(toLatin1(text), bytes);
}

struct ToLatin1Case {
    const char* name;
    QString text;
    std::string bytes;
};

void PrintTo(const ToLatin1Case& Case, std::ostream* Out) {
    *Out << Case.name;
}

class ToLatin1 : public testing::TestWithParam<ToLatin1Case> {};

TEST_P(ToLatin1, GivesOneBytePerCharacter) {
    EXPECT_EQ(toLatin1(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ToLatin1,
    testing::Values(ToLatin1Case{"Empty", QString(), ""},
                    ToLatin1Case{"Ascii", QStringLiteral("FT0A1B2C"), "FT0A1B2C"},
                    ToLatin1Case{"UpperHalf", QStringLiteral("Ä µ ÿ"), "\xC4 \xB5 \xFF"},
                    ToLatin1Case{"OutsideLatin1", QStringLiteral("A€Ā"), "A??"},
                    // A character beyond the BMP is two UTF-16 units but one character.
                    ToLatin1Case{"BeyondTheBmp", QString::fromUcs4(U"x\U0001F600y", 3), "x?y"}),
    [](const testing::TestParamInfo<ToLatin1Case>& info) { return std::string(info.param.name); });

TEST(Latin1, KeepsNulBytesInsideTheText) {
    const std::string bytes("A\0B", 3);
    const QString text = fromLatin1(bytes);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text.at(1).unicode(), 0);
    EXPECT_EQ(toLatin1(text), bytes);
}

struct DisplayCase {
    const char* name;
    QString text;
    QString shown;
};

void PrintTo(const DisplayCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

class DisplayTextOf : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextOf, BreaksLinesOnlyAtCrLf) {
    EXPECT_EQ(displayText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayTextOf,
                         testing::Values(DisplayCase{"CrLf", "eins \r\nzwei", "eins \nzwei"},
                                         DisplayCase{"EmptyLine", "a\r\n\r\nb", "a\n\nb"},
                                         DisplayCase{"LoneLfStays", "a\nb", "a\nb"},
                                         DisplayCase{"LoneCrStays", "a\rb", "a\rb"},
                                         DisplayCase{"NoBreak", "Beenden", "Beenden"}),
                         [](const testing::TestParamInfo<DisplayCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace rarizoz::toolkit

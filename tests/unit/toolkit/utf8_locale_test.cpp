// Which environment the program gives itself so that LC_CTYPE is UTF-8: for each environment
// of locale variables and each set of installed locales, the variables it changes.
#include "platform/toolkit/utf8_locale.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::toolkit {

void PrintTo(const VariableChange& change, std::ostream* os) {
    *os << change.name << (change.value ? "=" + *change.value : " unset");
}

namespace {

using Installed = std::map<std::string, std::string>; // locale -> its CODESET

const char* const kAscii = "ANSI_X3.4-1968";

// A fresh Debian root: the C library's own locales only.
const Installed kFresh{{"C", kAscii}, {"POSIX", kAscii}, {"C.UTF-8", "UTF-8"}, {"C.utf8", "UTF-8"}};

// A desktop with some locales generated, UTF-8 and older ones.
const Installed kGenerated{
    {"C", kAscii},
    {"POSIX", kAscii},
    {"C.UTF-8", "UTF-8"},
    {"de_DE", "ISO-8859-1"},
    {"de_DE.ISO-8859-1", "ISO-8859-1"},
    {"de_DE@euro", "ISO-8859-15"},
    {"de_DE.UTF-8", "UTF-8"},
    {"en_US.UTF-8", "UTF-8"},
    {"sr_RS@latin", "ISO-8859-2"},
    {"sr_RS.UTF-8@latin", "UTF-8"},
};

// German in Latin-1 only, and no UTF-8 locale of the language.
const Installed kLatin1Only{
    {"C", kAscii}, {"POSIX", kAscii}, {"C.UTF-8", "UTF-8"}, {"de_DE.ISO-8859-1", "ISO-8859-1"}};

// An old C library without C.UTF-8.
const Installed kNoUtf8{{"C", kAscii}, {"POSIX", kAscii}, {"de_DE.ISO-8859-1", "ISO-8859-1"}};

InstalledCodeset catalogue(const Installed& installed) {
    return [installed](const std::string& locale) -> std::optional<std::string> {
        const auto found = installed.find(locale);
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    };
}

// Every category but LC_CTYPE set to that locale, in their order.
std::vector<VariableChange> othersAt(const std::string& locale) {
    std::vector<VariableChange> changes;
    for (std::size_t i = 1; i < kLocaleCategories.size(); ++i) {
        changes.push_back({std::string(kLocaleCategories[i]), locale});
    }
    return changes;
}

std::vector<VariableChange> join(std::vector<VariableChange> first,
                                 const std::vector<VariableChange>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct DecisionCase {
    const char* name;
    LocaleVariables variables;
    Installed installed;
    Utf8Decision expected;
};

void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.name;
}

Utf8Switch to(const std::string& characters, std::vector<VariableChange> changes) {
    return Utf8Switch{characters, std::move(changes)};
}

const VariableChange kNoLcAll{"LC_ALL", std::nullopt};

class Utf8DecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(Utf8DecisionTest, ChangesOnlyWhatLcCtypeNeeds) {
    const DecisionCase& c = GetParam();
    const Utf8Decision decision = utf8Decision(c.variables, catalogue(c.installed));
    if (const auto* expected = std::get_if<NoSwitch>(&c.expected)) {
        ASSERT_TRUE(std::holds_alternative<NoSwitch>(decision));
        EXPECT_EQ(std::get<NoSwitch>(decision), *expected);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Utf8Switch>(decision));
    const Utf8Switch& made = std::get<Utf8Switch>(decision);
    const Utf8Switch& expected = std::get<Utf8Switch>(c.expected);
    EXPECT_EQ(made.characters, expected.characters);
    EXPECT_EQ(made.changes, expected.changes);

    // The environment it leaves needs nothing more: a child's setlocale(LC_ALL, "") takes
    // every category, with a UTF-8 LC_CTYPE, and a second run of the program changes nothing.
    LocaleVariables after = c.variables;
    for (const VariableChange& change : made.changes) {
        if (change.value) {
            after[change.name] = *change.value;
        } else {
            after.erase(change.name);
        }
    }
    EXPECT_EQ(localeOf(after, "LC_CTYPE"), expected.characters);
    const Utf8Decision again = utf8Decision(after, catalogue(c.installed));
    ASSERT_TRUE(std::holds_alternative<NoSwitch>(again));
    EXPECT_EQ(std::get<NoSwitch>(again), NoSwitch::AlreadyUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, Utf8DecisionTest,
    testing::Values(
        DecisionCase{"NothingSet", {}, kFresh, to("C.UTF-8", {{"LC_CTYPE", "C.UTF-8"}})},
        DecisionCase{"LangC", {{"LANG", "C"}}, kFresh, to("C.UTF-8", {{"LC_CTYPE", "C.UTF-8"}})},
        DecisionCase{
            "LangPosix", {{"LANG", "POSIX"}}, kFresh, to("C.UTF-8", {{"LC_CTYPE", "C.UTF-8"}})},
        DecisionCase{"LangCUtf8", {{"LANG", "C.UTF-8"}}, kFresh, NoSwitch::AlreadyUtf8},
        DecisionCase{
            "LangInstalledUtf8", {{"LANG", "de_DE.UTF-8"}}, kGenerated, NoSwitch::AlreadyUtf8},
        // Only LC_CTYPE counts: the others may be C.
        DecisionCase{
            "OnlyLcCtypeUtf8", {{"LC_CTYPE", "de_DE.UTF-8"}}, kGenerated, NoSwitch::AlreadyUtf8},
        DecisionCase{"AnEmptyLcAllCountsAsUnset",
                     {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}},
                     kFresh,
                     NoSwitch::AlreadyUtf8},
        // The C library keeps C for every category when one names a locale it lacks.
        DecisionCase{"LangNotInstalled",
                     {{"LANG", "de_DE.UTF-8"}},
                     kFresh,
                     to("C.UTF-8", join({{"LC_CTYPE", "C.UTF-8"}}, othersAt("C")))},
        DecisionCase{"OneCategoryNotInstalled",
                     {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "xx_XX.UTF-8"}},
                     kGenerated,
                     to("de_DE.UTF-8", {{"LC_MESSAGES", "C"}})},
        DecisionCase{"LcAllC",
                     {{"LC_ALL", "C"}},
                     kFresh,
                     to("C.UTF-8", {kNoLcAll, {"LC_CTYPE", "C.UTF-8"}})},
        // LC_ALL goes; the categories keep the C it gave them, not LANG's locale.
        DecisionCase{"LcAllCOverAnInstalledLang",
                     {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}},
                     kGenerated,
                     to("C.UTF-8", join({kNoLcAll, {"LC_CTYPE", "C.UTF-8"}}, othersAt("C")))},
        DecisionCase{"LcAllLatin1OverAnotherLang",
                     {{"LC_ALL", "de_DE.ISO-8859-1"}, {"LANG", "en_US.UTF-8"}},
                     kGenerated,
                     to("de_DE.UTF-8", join({kNoLcAll, {"LC_CTYPE", "de_DE.UTF-8"}},
                                            othersAt("de_DE.ISO-8859-1")))},
        DecisionCase{"LcAllCOutweighsACategorysOwn",
                     {{"LC_ALL", "C"}, {"LC_TIME", "de_DE.UTF-8"}},
                     kGenerated,
                     to("C.UTF-8", {kNoLcAll, {"LC_CTYPE", "C.UTF-8"}, {"LC_TIME", "C"}})},
        DecisionCase{"Latin1TakesTheLanguagesUtf8",
                     {{"LANG", "de_DE.ISO-8859-1"}},
                     kGenerated,
                     to("de_DE.UTF-8", {{"LC_CTYPE", "de_DE.UTF-8"}})},
        DecisionCase{"ALocaleWithoutCodesetInItsName",
                     {{"LANG", "de_DE"}},
                     kGenerated,
                     to("de_DE.UTF-8", {{"LC_CTYPE", "de_DE.UTF-8"}})},
        DecisionCase{"AModifierWithoutItsUtf8TakesTheLanguagesUtf8",
                     {{"LANG", "de_DE@euro"}},
                     kGenerated,
                     to("de_DE.UTF-8", {{"LC_CTYPE", "de_DE.UTF-8"}})},
        DecisionCase{"AModifierWithItsUtf8KeepsIt",
                     {{"LANG", "sr_RS@latin"}},
                     kGenerated,
                     to("sr_RS.UTF-8@latin", {{"LC_CTYPE", "sr_RS.UTF-8@latin"}})},
        DecisionCase{"TheLanguageWithoutUtf8TakesCUtf8",
                     {{"LANG", "de_DE.ISO-8859-1"}},
                     kLatin1Only,
                     to("C.UTF-8", {{"LC_CTYPE", "C.UTF-8"}})},
        // An LC_CTYPE of C says which language its characters are: none.
        DecisionCase{"LcCtypeCUnderAnInstalledLang",
                     {{"LANG", "de_DE.UTF-8"}, {"LC_CTYPE", "C"}},
                     kGenerated,
                     to("C.UTF-8", {{"LC_CTYPE", "C.UTF-8"}})},
        DecisionCase{
            "NoUtf8LocaleAtAll", {{"LANG", "de_DE.ISO-8859-1"}}, kNoUtf8, NoSwitch::NoUtf8Locale},
        DecisionCase{"NothingSetWithoutUtf8", {}, kNoUtf8, NoSwitch::NoUtf8Locale}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodesetCase {
    const char* codeset;
    bool utf8;
};

class CodesetTest : public testing::TestWithParam<CodesetCase> {};

TEST_P(CodesetTest, IsUtf8AsQtTellsIt) {
    EXPECT_EQ(isUtf8(GetParam().codeset), GetParam().utf8) << GetParam().codeset;
}

INSTANTIATE_TEST_SUITE_P(Codesets, CodesetTest,
                         testing::Values(CodesetCase{"UTF-8", true}, CodesetCase{"utf-8", true},
                                         CodesetCase{"utf8", true}, CodesetCase{"UTF8", true},
                                         CodesetCase{"ANSI_X3.4-1968", false},
                                         CodesetCase{"ISO-8859-1", false},
                                         CodesetCase{"UTF-16", false}, CodesetCase{"", false}));

// The C library's own locales, which every Debian system has: C and POSIX in ASCII, C.UTF-8.
TEST(InstalledCodesetTest, AnswersAsTheCLibraryLoadsTheLocale) {
    EXPECT_EQ(installedCodeset("C"), kAscii);
    EXPECT_EQ(installedCodeset("POSIX"), kAscii);
    EXPECT_EQ(installedCodeset("C.UTF-8"), "UTF-8");
    EXPECT_EQ(installedCodeset("xx_XX.UTF-8"), std::nullopt);
    // Not the environment's locale, which newlocale would take for "".
    EXPECT_EQ(installedCodeset(""), std::nullopt);
}

} // namespace
} // namespace rarizoz::toolkit

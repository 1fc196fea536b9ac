#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::cli {
namespace {

struct Expected {
    Command command;
    const char* serial = "";
    const char* file = "";
    bool yes = false;
    bool noBackup = false;
    bool familyPid = false;
    std::optional<driver::UsbPair> pair = std::nullopt;
};

struct ParseCase {
    const char* name;
    std::vector<const char*> arguments; // after the program name
    std::optional<Expected> invocation;
    const char* usageError = ""; // when no invocation is expected
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseTest,
    testing::Values(
        ParseCase{"NoArgumentIsTheWindow", {}, Expected{Command::Window}},
        ParseCase{"QtOptionsAreTheWindows",
                  {"-platform", "offscreen", "-style", "fusion", "-reverse"},
                  Expected{Command::Window}},
        ParseCase{"QtOptionWithEquals", {"-style=fusion"}, Expected{Command::Window}},
        ParseCase{"List", {"--list"}, Expected{Command::List}},
        ParseCase{"ListSingleDash", {"-list"}, Expected{Command::List}},
        ParseCase{"Show", {"--show", "MU000001"}, Expected{Command::Show, "MU000001"}},
        ParseCase{"ShowWithEquals", {"--show=MU2232A"}, Expected{Command::Show, "MU2232A"}},
        ParseCase{"Reset", {"--reset", "MU000001"}, Expected{Command::Reset, "MU000001"}},
        ParseCase{"ResetYesNoBackup",
                  {"--yes", "--reset", "MU000001", "--no-backup"},
                  Expected{Command::Reset, "MU000001", "", true, true}},
        ParseCase{"ResetFamilyPid",
                  {"--reset", "MU2232B", "--family-pid", "--yes"},
                  Expected{Command::Reset, "MU2232B", "", true, false, true}},
        ParseCase{"Restore",
                  {"--restore", "/tmp/b.bin", "--serial", "MU2232B", "--yes"},
                  Expected{Command::Restore, "MU2232B", "/tmp/b.bin", true}},
        ParseCase{"RescueListsWithoutAFile", {"--rescue"}, Expected{Command::Rescue}},
        ParseCase{"RescueWithAFile",
                  {"--rescue", "/tmp/b.bin", "--yes", "--no-backup"},
                  Expected{Command::Rescue, "", "/tmp/b.bin", true, true}},
        ParseCase{"RescueFileBeforeTheFlag",
                  {"/tmp/b.bin", "--rescue"},
                  Expected{Command::Rescue, "", "/tmp/b.bin"}},
        ParseCase{"Bind", {"--bind", "MU2232A"}, Expected{Command::Bind, "MU2232A"}},
        ParseCase{"BindYes",
                  {"--bind", "MU000001", "--yes"},
                  Expected{Command::Bind, "MU000001", "", true}},
        ParseCase{
            "UnbindBySerial", {"--unbind", "MU000001"}, Expected{Command::Unbind, "MU000001"}},
        ParseCase{
            "UnbindByPair",
            {"--unbind", "1209:00Ab", "--yes"},
            Expected{Command::Unbind, "", "", true, false, false, driver::UsbPair{0x1209, 0x00AB}}},
        ParseCase{"HelpWinsOverACommand", {"--list", "--help"}, Expected{Command::Help}},
        ParseCase{"ShortHelp", {"-h"}, Expected{Command::Help}},
        ParseCase{"Version", {"--version"}, Expected{Command::Version}},
        ParseCase{"ShortVersion", {"-v"}, Expected{Command::Version}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, ParseTest,
    testing::Values(
        ParseCase{"UnknownOption", {"--bogus"}, std::nullopt, "Unbekannte Option: --bogus"},
        ParseCase{"MissingSerial", {"--show"}, std::nullopt, "Nach --show fehlt SERIENNUMMER."},
        ParseCase{"MissingFile", {"--restore"}, std::nullopt, "Nach --restore fehlt DATEI."},
        ParseCase{"StrayArgument",
                  {"--list", "MU000001"},
                  std::nullopt,
                  "Unerwartetes Argument: MU000001"},
        ParseCase{"TwoFilesForRescue",
                  {"--rescue", "a.bin", "b.bin"},
                  std::nullopt,
                  "Unerwartetes Argument: b.bin"},
        ParseCase{"AFileWithoutRescue",
                  {"--restore", "a.bin", "--serial", "S", "b.bin"},
                  std::nullopt,
                  "Unerwartetes Argument: b.bin"},
        ParseCase{"RescueWithSerial",
                  {"--rescue", "a.bin", "--serial", "S"},
                  std::nullopt,
                  "--serial gilt nur für --restore."},
        ParseCase{"YesWithoutARescueFile",
                  {"--rescue", "--yes"},
                  std::nullopt,
                  "--yes gilt nur für --reset, --restore, --rescue DATEI, --bind und --unbind."},
        ParseCase{"NoBackupWithBind",
                  {"--bind", "A", "--no-backup"},
                  std::nullopt,
                  "--no-backup gilt nur für --reset, --restore und --rescue DATEI."},
        ParseCase{"UnbindAShortPair",
                  {"--unbind", "12:34"},
                  std::nullopt,
                  "--unbind: „12:34“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"UnbindAPairThatIsNoHex",
                  {"--unbind", "zzzz:0001"},
                  std::nullopt,
                  "--unbind: „zzzz:0001“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"UnbindTwoColons",
                  {"--unbind", "1209:0001:0002"},
                  std::nullopt,
                  "--unbind: „1209:0001:0002“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"BindAndUnbind",
                  {"--bind", "A", "--unbind", "A"},
                  std::nullopt,
                  "Nur ein Befehl auf einmal: --list, --show, --reset, --restore, --rescue, "
                  "--bind oder --unbind."},
        ParseCase{"MissingPair",
                  {"--unbind"},
                  std::nullopt,
                  "Nach --unbind fehlt SERIENNUMMER|VVVV:PPPP."},
        ParseCase{"RescueAndRestore",
                  {"--rescue", "--restore", "a.bin", "--serial", "S"},
                  std::nullopt,
                  "Nur ein Befehl auf einmal: --list, --show, --reset, --restore, --rescue, "
                  "--bind oder --unbind."},
        ParseCase{"TwoCommands",
                  {"--show", "A", "--reset", "A"},
                  std::nullopt,
                  "Nur ein Befehl auf einmal: --list, --show, --reset, --restore, --rescue, "
                  "--bind oder --unbind."},
        ParseCase{"TwoSerials",
                  {"--reset", "A", "--reset", "B"},
                  std::nullopt,
                  "--reset darf nur einmal stehen."},
        ParseCase{"RestoreWithoutSerial",
                  {"--restore", "f.bin"},
                  std::nullopt,
                  "--restore braucht --serial SERIENNUMMER."},
        ParseCase{"SerialWithoutRestore",
                  {"--reset", "A", "--serial", "A"},
                  std::nullopt,
                  "--serial gilt nur für --restore."},
        ParseCase{"YesWithoutAWrite",
                  {"--list", "--yes"},
                  std::nullopt,
                  "--yes gilt nur für --reset, --restore, --rescue DATEI, --bind und --unbind."},
        ParseCase{"FamilyPidWithShow",
                  {"--show", "A", "--family-pid"},
                  std::nullopt,
                  "--family-pid gilt nur für --reset."},
        ParseCase{"FamilyPidWithRestore",
                  {"--restore", "f.bin", "--serial", "A", "--family-pid", "--yes"},
                  std::nullopt,
                  "--family-pid gilt nur für --reset."},
        ParseCase{"FamilyPidForTheWindow",
                  {"--family-pid"},
                  std::nullopt,
                  "--family-pid gilt nur für --reset."},
        ParseCase{"NoBackupForTheWindow",
                  {"--no-backup"},
                  std::nullopt,
                  "--no-backup gilt nur für --reset, --restore und --rescue DATEI."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ParseTest, GivesTheInvocationOrTheReason) {
    QStringList arguments{QStringLiteral("rarizoz")};
    for (const char* argument : GetParam().arguments) {
        arguments << QString::fromUtf8(argument);
    }
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!GetParam().invocation) {
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message.toStdString(), GetParam().usageError);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed))
        << std::get<UsageError>(parsed).message.toStdString();
    const Invocation& got = std::get<Invocation>(parsed);
    const Expected& want = *GetParam().invocation;
    EXPECT_EQ(got.command, want.command);
    EXPECT_EQ(got.serial.toStdString(), want.serial);
    EXPECT_EQ(got.file.toStdString(), want.file);
    EXPECT_EQ(got.yes, want.yes);
    EXPECT_EQ(got.noBackup, want.noBackup);
    EXPECT_EQ(got.familyPid, want.familyPid);
    EXPECT_EQ(got.pair, want.pair);
}

TEST(HelpTextTest, NamesEveryCommandAndEveryExitStatus) {
    const std::string help = helpText().toStdString();
    for (const char* part : {"--list",
                             "--show SERIENNUMMER",
                             "--reset SERIENNUMMER [--family-pid]",
                             "--restore DATEI",
                             "--rescue [DATEI",
                             "--serial SERIENNUMMER",
                             "--family-pid",
                             "0403:6010",
                             "0403:6011",
                             "0403:6014",
                             "0403:6015",
                             "--yes",
                             "--no-backup",
                             "$XDG_STATE_HOME/rarizoz/backups/",
                             "~/.local/state/rarizoz/backups/",
                             "--bind SERIENNUMMER [--yes]",
                             "--unbind SERIENNUMMER|VVVV:PPPP",
                             "/etc/udev/rules.d",
                             "bis zum nächsten Neustart",
                             "\n  0  ",
                             "\n  1  ",
                             "\n  2  "}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // Qt's options are accepted, but --help does not list them one by one.
    EXPECT_EQ(help.find("--platform"), std::string::npos);
}

TEST(HelpTextTest, NoLineIsWiderThan79Columns) {
    for (const QString& line : helpText().split(QLatin1Char('\n'))) {
        EXPECT_LE(line.size(), 79) << line.toStdString();
    }
}

} // namespace
} // namespace rarizoz::cli

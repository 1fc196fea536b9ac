#include "cli/command_line.hpp"
#include "tests/unit/cli/parse_table.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::cli {
namespace {

using parse_table::Expected;
using parse_table::ParseCase;
using parse_table::ParseTest;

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
                  "--restore braucht --serial SERIENNUMMER oder --port PORT."},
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

const std::string kLongPort = "1-" + std::string(198, '1');
const std::string kLongPortRefusal =
    "--port: „" + kLongPort + "“ ist kein USB-Port, wie --list ihn zeigt (etwa 1-2 oder 1-2.3).";

// --port names the chip in SERIAL's place, before or after the command.
INSTANTIATE_TEST_SUITE_P(
    ByPort, ParseTest,
    testing::Values(
        ParseCase{"ResetAtAPort",
                  {"--reset", "--port", "1-2", "--yes"},
                  Expected{.command = Command::Reset, .yes = true, .port = "1-2"}},
        ParseCase{"PortBeforeTheCommand",
                  {"--port", "1-2.3", "--show"},
                  Expected{.command = Command::Show, .port = "1-2.3"}},
        ParseCase{"PortWithEquals",
                  {"--show", "--port=2-1"},
                  Expected{.command = Command::Show, .port = "2-1"}},
        ParseCase{
            "RestoreAtAPort",
            {"--restore", "f.bin", "--port", "1-2", "--yes"},
            Expected{.command = Command::Restore, .file = "f.bin", .yes = true, .port = "1-2"}},
        ParseCase{"BindAtAPort",
                  {"-bind", "-port", "3-1", "--yes"},
                  Expected{.command = Command::Bind, .yes = true, .port = "3-1"}},
        ParseCase{"UnbindAtAPort",
                  {"--unbind", "--port", "1-1"},
                  Expected{.command = Command::Unbind, .port = "1-1"}},
        ParseCase{
            "NoValueAfterPort", {"--reset", "--port"}, std::nullopt, "Nach --port fehlt PORT."},
        ParseCase{"UpAndAway",
                  {"--show", "--port", "../1"},
                  std::nullopt,
                  "--port: „../1“ ist kein USB-Port, wie --list ihn zeigt (etwa 1-2 oder 1-2.3)."},
        ParseCase{"CutShort",
                  {"--show", "--port", "1-"},
                  std::nullopt,
                  "--port: „1-“ ist kein USB-Port, wie --list ihn zeigt (etwa 1-2 oder 1-2.3)."},
        ParseCase{"AnInterface",
                  {"--show", "--port=1-2:1.0"},
                  std::nullopt,
                  "--port: „1-2:1.0“ ist kein USB-Port, wie --list ihn zeigt (etwa 1-2 oder "
                  "1-2.3)."},
        ParseCase{"TwoHundredCharacters",
                  {"--show", "--port", kLongPort.c_str()},
                  std::nullopt,
                  kLongPortRefusal.c_str()},
        ParseCase{"PortAndSerial",
                  {"--show", "A50285BI", "--port", "1-2"},
                  std::nullopt,
                  "Seriennummer und --port zugleich: nur eines von beiden nennt den Chip."},
        ParseCase{"PortAndTheSerialOfRestore",
                  {"--restore", "f.bin", "--serial", "A", "--port", "1-2"},
                  std::nullopt,
                  "Seriennummer und --port zugleich: nur eines von beiden nennt den Chip."},
        ParseCase{"PortForTheList",
                  {"--list", "--port", "1-2"},
                  std::nullopt,
                  "--port gilt nur für --show, --reset, --restore, --bind und --unbind."},
        ParseCase{"PortForRescue",
                  {"--rescue", "--port", "1-2"},
                  std::nullopt,
                  "--port gilt nur für --show, --reset, --restore, --bind und --unbind."},
        ParseCase{"PortForTheWindow",
                  {"--port", "1-2"},
                  std::nullopt,
                  "--port gilt nur für --show, --reset, --restore, --bind und --unbind."},
        ParseCase{"TwoPorts",
                  {"--show", "--port", "1-2", "--port", "1-3"},
                  std::nullopt,
                  "--port darf nur einmal stehen."}),
    [](const auto& info) { return std::string(info.param.name); });

// --pair: four hex digits each, never 0000 or FFFF, for --reset alone.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ParseTest,
    testing::Values(
        ParseCase{"ResetToAPair",
                  {"--reset", "RS000001", "--pair", "1209:7001", "--yes"},
                  Expected{.command = Command::Reset,
                           .serial = "RS000001",
                           .yes = true,
                           .newPair = driver::UsbPair{0x1209, 0x7001}}},
        ParseCase{"AtAPortToAPair",
                  {"--reset", "--port", "1-2", "--pair=abCD:00ef"},
                  Expected{.command = Command::Reset,
                           .port = "1-2",
                           .newPair = driver::UsbPair{0xABCD, 0x00EF}}},
        ParseCase{"ThreeDigits",
                  {"--reset", "A", "--pair", "403:6001"},
                  std::nullopt,
                  "--pair: „403:6001“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"ADash",
                  {"--reset", "A", "--pair", "0403-6001"},
                  std::nullopt,
                  "--pair: „0403-6001“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"FiveDigits",
                  {"--reset", "A", "--pair", "0403:60011"},
                  std::nullopt,
                  "--pair: „0403:60011“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"NoHex",
                  {"--reset", "A", "--pair", "zzzz:0001"},
                  std::nullopt,
                  "--pair: „zzzz:0001“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern."},
        ParseCase{"VendorZero",
                  {"--reset", "A", "--pair", "0000:6001"},
                  std::nullopt,
                  "--pair: rarizoz schreibt 0000:6001 nicht: 0000 und FFFF zeigt ein leerer "
                  "oder kaputter Chip, und ftdi_sio nimmt keines von beiden."},
        ParseCase{"ProductAllOnes",
                  {"--reset", "A", "--pair", "0403:FFFF"},
                  std::nullopt,
                  "--pair: rarizoz schreibt 0403:FFFF nicht: 0000 und FFFF zeigt ein leerer "
                  "oder kaputter Chip, und ftdi_sio nimmt keines von beiden."},
        ParseCase{"NoValueAfterPair",
                  {"--reset", "A", "--pair"},
                  std::nullopt,
                  "Nach --pair fehlt VVVV:PPPP."},
        ParseCase{"PairWithRestore",
                  {"--restore", "f.bin", "--serial", "A", "--pair", "1209:7001"},
                  std::nullopt,
                  "--pair gilt nur für --reset."},
        ParseCase{"PairWithRescue",
                  {"--rescue", "f.bin", "--pair", "1209:7001"},
                  std::nullopt,
                  "--pair gilt nur für --reset."},
        ParseCase{"PairAndFamilyPid",
                  {"--reset", "A", "--family-pid", "--pair", "1209:7001"},
                  std::nullopt,
                  "--pair und --family-pid zugleich: nur eines von beiden nennt das neue Paar."}),
    [](const auto& info) { return std::string(info.param.name); });

// --dry-run: once, and only on the commands that write.
const char* const kDryRunOnly =
    "--dry-run gilt nur für --reset, --restore, --rescue DATEI, --bind und --unbind.";
INSTANTIATE_TEST_SUITE_P(
    DryRun, ParseTest,
    testing::Values(
        ParseCase{"Reset",
                  {"--reset", "--port", "1-2", "--dry-run"},
                  Expected{.command = Command::Reset, .port = "1-2", .dryRun = true}},
        ParseCase{"RescueFile",
                  {"--dry-run", "--rescue", "f.bin"},
                  Expected{.command = Command::Rescue, .file = "f.bin", .dryRun = true}},
        ParseCase{"Unbind",
                  {"--unbind", "MU000001", "--dry-run"},
                  Expected{.command = Command::Unbind, .serial = "MU000001", .dryRun = true}},
        ParseCase{"List", {"--list", "--dry-run"}, std::nullopt, kDryRunOnly},
        ParseCase{"Show", {"--show", "A", "--dry-run"}, std::nullopt, kDryRunOnly},
        ParseCase{"RescueList", {"--rescue", "--dry-run"}, std::nullopt, kDryRunOnly},
        ParseCase{"Window", {"--dry-run"}, std::nullopt, kDryRunOnly},
        ParseCase{"Twice",
                  {"--bind", "A", "--dry-run", "--dry-run"},
                  std::nullopt,
                  "--dry-run darf nur einmal stehen."},
        ParseCase{"WithWait",
                  {"--reset", "A", "--dry-run", "--wait", "40"},
                  std::nullopt,
                  "--dry-run und --wait zugleich: ein Probelauf schreibt nichts, auf das zu "
                  "warten wäre."}),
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
    EXPECT_EQ(got.port.toStdString(), want.port);
    EXPECT_EQ(got.newPair, want.newPair);
    EXPECT_EQ(got.dryRun, want.dryRun);
    EXPECT_EQ(got.waitSeconds, want.waitSeconds);
}

TEST(HelpTextTest, NamesEveryCommandAndEveryExitStatus) {
    const std::string help = helpText().toStdString();
    for (const char* part : {"--list",
                             "--show SERIENNUMMER",
                             "--reset SERIENNUMMER [--family-pid | --pair VVVV:PPPP]",
                             "--port PORT",
                             "--pair VVVV:PPPP",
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
                             "--wait [SEKUNDEN]",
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

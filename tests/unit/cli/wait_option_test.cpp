// --wait [SECONDS]: its number, its default where none follows, and the usage errors that
// come before any chip is opened.
#include "cli/command_line.hpp"
#include "tests/unit/cli/parse_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::cli {
namespace {

using parse_table::Expected;
using parse_table::ParseCase;
using parse_table::ParseTest;

// An absent option must stay distinguishable from a bare one: here waitSeconds is empty, while
// --wait without a number gives 120.
TEST(WaitOption, WithoutItNoWaitIsAskedFor) {
    // The list handed to parseCommandLine starts with the program name, as argv does. The
    // ParseCase rows below leave it out.
    const ParsedCommandLine parsed = parseCommandLine(
        {QStringLiteral("rarizoz"), QStringLiteral("--reset"), QStringLiteral("A")});
    // The assertion ends the test on a usage error; std::get on the other alternative would throw
    // instead of giving a readable failure.
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    EXPECT_EQ(std::get<Invocation>(parsed).waitSeconds, std::nullopt);
}

// Shared by the four cases where --wait has nothing to wait for: --show, --rescue without a file,
// --bind, and no command at all. The number given with it is valid or absent there, so the refusal
// comes from the command alone.
const char* const kNoWrite = "--wait gilt nur für --reset, --restore und --rescue DATEI.";

// Both ends of the range are covered: 1 and 3600 pass, 0 and 3601 fail, and the message quotes the
// argument as typed. What follows a separate --wait decides how it is read: "--yes" and "--port"
// leave it bare, so it gives 120, whereas "-1" is taken as its number and refused, not treated as
// another option. "+5" is refused although many number parsers accept the sign. A second --wait is
// an error even when both numbers are in range. Fields that an Expected does not name keep their
// defaults, so these rows also check that nothing else was set.
INSTANTIATE_TEST_SUITE_P(
    Wait, ParseTest,
    testing::Values(
        ParseCase{
            "Seconds",
            {"--reset", "A", "--yes", "--wait", "40"},
            Expected{.command = Command::Reset, .serial = "A", .yes = true, .waitSeconds = 40}},
        ParseCase{"WithEquals",
                  {"--reset", "A", "--wait=1"},
                  Expected{.command = Command::Reset, .serial = "A", .waitSeconds = 1}},
        ParseCase{
            "AnHour",
            {"--restore", "f.bin", "--serial", "A", "--wait", "3600"},
            Expected{
                .command = Command::Restore, .serial = "A", .file = "f.bin", .waitSeconds = 3600}},
        ParseCase{"AloneAtTheEnd",
                  {"--reset", "A", "--wait"},
                  Expected{.command = Command::Reset, .serial = "A", .waitSeconds = 120}},
        ParseCase{
            "AloneBeforeAnOption",
            {"--reset", "A", "--wait", "--yes"},
            Expected{.command = Command::Reset, .serial = "A", .yes = true, .waitSeconds = 120}},
        ParseCase{"AloneBetweenTheCommandAndItsPort",
                  {"--reset", "--wait", "--port", "1-2"},
                  Expected{.command = Command::Reset, .port = "1-2", .waitSeconds = 120}},
        ParseCase{"AfterARescueFile",
                  {"--rescue", "f.bin", "--wait", "5"},
                  Expected{.command = Command::Rescue, .file = "f.bin", .waitSeconds = 5}},
        ParseCase{"Zero",
                  {"--reset", "A", "--wait", "0"},
                  std::nullopt,
                  "--wait: „0“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"MinusOne",
                  {"--reset", "A", "--wait", "-1"},
                  std::nullopt,
                  "--wait: „-1“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"NoNumber",
                  {"--reset", "A", "--wait", "x"},
                  std::nullopt,
                  "--wait: „x“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"ADayAndMore",
                  {"--reset", "A", "--wait", "100000"},
                  std::nullopt,
                  "--wait: „100000“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"AnHourAndASecond",
                  {"--reset", "A", "--wait=3601"},
                  std::nullopt,
                  "--wait: „3601“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"APlus",
                  {"--reset", "A", "--wait", "+5"},
                  std::nullopt,
                  "--wait: „+5“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        ParseCase{"Twice",
                  {"--reset", "A", "--wait", "5", "--wait", "6"},
                  std::nullopt,
                  "--wait darf nur einmal stehen."},
        ParseCase{"ForTheShow", {"--show", "A", "--wait", "5"}, std::nullopt, kNoWrite},
        ParseCase{"ForTheRescueList", {"--rescue", "--wait"}, std::nullopt, kNoWrite},
        ParseCase{"ForBind", {"--bind", "A", "--wait", "5"}, std::nullopt, kNoWrite},
        ParseCase{"ForTheWindow", {"--wait", "5"}, std::nullopt, kNoWrite}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::cli

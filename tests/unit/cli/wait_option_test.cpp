// --wait [SECONDS]: its number, its default where none follows, and the usage errors that
// come before any chip is opened.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::cli {
namespace {

struct WaitCase {
    const char* name;
    std::vector<const char*> arguments; // after the program name
    std::optional<int> seconds;         // the wait asked for, when the line is accepted
    const char* refusal = "";           // else the usage error
    const char* serial = "";            // what names the chip, when accepted
    const char* port = "";
    bool yes = false;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitOption : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitOption, GivesTheSecondsOrTheReason) {
    const WaitCase& c = GetParam();
    QStringList arguments{QStringLiteral("rarizoz")};
    for (const char* argument : c.arguments) {
        arguments << QString::fromUtf8(argument);
    }
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!c.seconds) {
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message.toStdString(), c.refusal);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed))
        << std::get<UsageError>(parsed).message.toStdString();
    const Invocation& got = std::get<Invocation>(parsed);
    EXPECT_EQ(got.waitSeconds, c.seconds);
    EXPECT_EQ(got.serial.toStdString(), c.serial);
    EXPECT_EQ(got.port.toStdString(), c.port);
    EXPECT_EQ(got.yes, c.yes);
}

TEST(WaitOption, WithoutItNoWaitIsAskedFor) {
    const ParsedCommandLine parsed = parseCommandLine(
        {QStringLiteral("rarizoz"), QStringLiteral("--reset"), QStringLiteral("A")});
    ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
    EXPECT_EQ(std::get<Invocation>(parsed).waitSeconds, std::nullopt);
}

const char* const kNoWrite = "--wait gilt nur für --reset, --restore und --rescue DATEI.";

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitOption,
    testing::Values(
        WaitCase{"Seconds", {"--reset", "A", "--yes", "--wait", "40"}, 40, "", "A", "", true},
        WaitCase{"WithEquals", {"--reset", "A", "--wait=1"}, 1, "", "A"},
        WaitCase{
            "AnHour", {"--restore", "f.bin", "--serial", "A", "--wait", "3600"}, 3600, "", "A"},
        WaitCase{"AloneAtTheEnd", {"--reset", "A", "--wait"}, 120, "", "A"},
        WaitCase{
            "AloneBeforeAnOption", {"--reset", "A", "--wait", "--yes"}, 120, "", "A", "", true},
        WaitCase{"AloneBetweenTheCommandAndItsPort",
                 {"--reset", "--wait", "--port", "1-2"},
                 120,
                 "",
                 "",
                 "1-2"},
        WaitCase{"AfterARescueFile", {"--rescue", "f.bin", "--wait", "5"}, 5},
        WaitCase{"Zero",
                 {"--reset", "A", "--wait", "0"},
                 std::nullopt,
                 "--wait: „0“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"MinusOne",
                 {"--reset", "A", "--wait", "-1"},
                 std::nullopt,
                 "--wait: „-1“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"NoNumber",
                 {"--reset", "A", "--wait", "x"},
                 std::nullopt,
                 "--wait: „x“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"ADayAndMore",
                 {"--reset", "A", "--wait", "100000"},
                 std::nullopt,
                 "--wait: „100000“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"AnHourAndASecond",
                 {"--reset", "A", "--wait=3601"},
                 std::nullopt,
                 "--wait: „3601“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"APlus",
                 {"--reset", "A", "--wait", "+5"},
                 std::nullopt,
                 "--wait: „+5“ ist keine Zahl von 1 bis 3600 (Sekunden)."},
        WaitCase{"Twice",
                 {"--reset", "A", "--wait", "5", "--wait", "6"},
                 std::nullopt,
                 "--wait darf nur einmal stehen."},
        WaitCase{"ForTheShow", {"--show", "A", "--wait", "5"}, std::nullopt, kNoWrite},
        WaitCase{"ForTheRescueList", {"--rescue", "--wait"}, std::nullopt, kNoWrite},
        WaitCase{"ForBind", {"--bind", "A", "--wait", "5"}, std::nullopt, kNoWrite},
        WaitCase{"ForTheWindow", {"--wait", "5"}, std::nullopt, kNoWrite}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::cli

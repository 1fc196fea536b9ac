// The real binary's commands where the locale's character set is not UTF-8, as on a fresh
// machine: they say nothing on standard error but their own lines, and their German texts
// come out in UTF-8.
#include "cli/command_line.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;

const std::string kRarizoz = RARIZOZ_BINARY;

// Locale variables on top of an environment that has none at all.
struct LocaleCase {
    const char* name;
    test::EnvChanges variables;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

const LocaleCase kLocales[] = {
    {"NoLocaleAtAll", {}},
    {"LcAllC", {{"LC_ALL", "C"}}},
    {"LangPosix", {{"LANG", "POSIX"}}},
    // Not installed on a fresh machine, nor in CI's Debian roots.
    {"LangGermanNotInstalled", {{"LANG", "de_DE.UTF-8"}}},
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out; // all of standard output; "HELP" for the --help text
    std::string err; // all of standard error
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// "Gerät" as its UTF-8 bytes, spelt out so that the source's own encoding cannot stand in.
const std::string kGeraet = "Ger\xc3\xa4t";

const CommandCase kCommands[] = {
    {"Version", {"--version"}, 0, "", ""},
    {"Help", {"--help"}, 0, "HELP", ""},
    {"List", {"--list"}, 0, kGeraet + " 1\tMU000001\tRarizoz Test Adapter\t1-1\n", ""},
    {"ShowOfAnAbsentChip",
     {"--show", "NOPE"},
     1,
     "",
     "rarizoz: NOPE: Open_USB_Device_By_Serial_Number - Device not found...\n"},
    // Said before the application object is made.
    {"UnknownOption",
     {"--bogus"},
     2,
     "",
     "rarizoz: Unbekannte Option: --bogus\nrarizoz: Hilfe: rarizoz --help\n"},
};

class CommandLocaleTest : public test::EmulatedBusTest,
                          public testing::WithParamInterface<std::tuple<LocaleCase, CommandCase>> {
protected:
    // The real binary on this test's bus, every LANG and LC_ variable taken away and the
    // case's given.
    ProcessResult run(const std::vector<std::string>& args, const test::EnvChanges& variables) {
        test::EnvChanges env{{"LANG", std::nullopt}, {"LC_ALL", std::nullopt}};
        for (const char* category :
             {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
              "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
              "LC_IDENTIFICATION"}) {
            env.emplace_back(category, std::nullopt);
        }
        env.insert(env.end(), variables.begin(), variables.end());
        env.emplace_back("UMOCKDEV_DIR", bus().rootDirectory());
        env.emplace_back("XDG_STATE_HOME", (dir_ / "state").string());
        std::vector<std::string> argv{kRarizoz};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcessWithEnv(argv, env);
    }
};

TEST_P(CommandLocaleTest, SaysOnlyItsOwnLinesInUtf8) {
    const auto& [locale, command] = GetParam();
    plugImage(ChipType::FT232R, buildImage(ChipType::FT232R, test::sampleIdentity("MU000001")));

    const ProcessResult result = run(command.args, locale.variables);
    EXPECT_EQ(result.status, command.status) << result.err;
    EXPECT_EQ(result.err, command.err);
    if (command.args.front() == "--version") {
        EXPECT_EQ(result.out.rfind("rarizoz (VIR/UVE Rarizoz) ", 0), 0u) << result.out;
    } else if (command.out == "HELP") {
        const std::string help = cli::helpText().toStdString();
        EXPECT_EQ(result.out, help);
        EXPECT_NE(help.find(kGeraet), std::string::npos);
    } else {
        EXPECT_EQ(result.out, command.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, CommandLocaleTest,
                         testing::Combine(testing::ValuesIn(kLocales),
                                          testing::ValuesIn(kCommands)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace rarizoz::emulator

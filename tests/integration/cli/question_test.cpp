// The question before a write: refused without a terminal and without --yes, answered on a
// pseudo terminal, and naming the pair where the change names one.
#include "cli/command_line.hpp"
#include "tests/integration/cli/child_output.hpp"
#include "tests/integration/cli/launcher_fixture.hpp"
#include "tests/integration/cli/terminal.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace rarizoz::emulator {
namespace {

// One writing command without --yes. The word FILE in args stands for the path of the chip's
// image, which exists only once the test has set up its chip.
struct UnaskedCase {
    const char* name;
    std::vector<std::string> args;
};

// GoogleTest picks this up by the argument's namespace when it prints a parameter, so it has to
// stay in the namespace of the struct.
void PrintTo(const UnaskedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnaskedWriteTest : public CommandLineTest,
                         public ::testing::WithParamInterface<UnaskedCase> {};

// run() gets no terminal path here, so there is nobody to ask. The refusal is status 2, apart from
// the 1 that a question answered with no gives.
TEST_P(UnaskedWriteTest, WithoutTerminalAndWithoutYesRefusesAndWritesNothing) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    // A copy, because GetParam() is const and FILE is replaced in place.
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "FILE") {
            arg = served.image.string();
        }
    }
    const ProcessResult result = run({served}, args);
    EXPECT_EQ(result.status, 2);
    // Compared as a whole: a question printed before the refusal would fail the test.
    EXPECT_EQ(result.err,
              "rarizoz: Ohne Terminal schreibt rarizoz nur mit --yes; nichts geändert.\n");
    // In the Restore case FILE is the chip's own image, so a write would leave the same bytes;
    // there the status, the message and the empty backup list carry the proof.
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnaskedWriteTest,
    ::testing::Values(UnaskedCase{"Reset", {"--reset", "MU000001"}},
                      UnaskedCase{"ResetFamilyPid", {"--reset", "MU000001", "--family-pid"}},
                      UnaskedCase{"Restore", {"--restore", "FILE", "--serial", "MU000001"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What is typed, with the newline that ends the answer, and whether the chip is to be written
// after it. Two fixtures below share the type, each with its own list of cases.
struct AnswerCase {
    const char* name;
    const char* typed;
    bool written;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalAnswerTest : public CommandLineTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

// The answer is typed before the binary starts and waits in the terminal until the question reads
// it. The image file is read before and after the run to see whether the answer led to a write.
TEST_P(TerminalAnswerTest, OnlyJaWrites) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    Terminal terminal;
    terminal.type(GetParam().typed);
    // A confirmed write waits for the replug: one second of it here.
    const ProcessResult result =
        run({served}, {"--reset", "MU000001", "--wait", "1"}, terminal.path());
    // The question is the window's confirmation.
    EXPECT_NE(result.err.find("Wollen sie das wirklich tun? [j/N] "), std::string::npos)
        << result.err;
    // Nobody replugs the chip here, so the one second runs out; the status is 0 all the same,
    // since the write itself succeeded.
    if (GetParam().written) {
        EXPECT_EQ(result.status, 0) << result.err;
        expectOnlyIdsAndChecksumChanged(before, readFile(served.image));
        EXPECT_EQ(backupFiles().size(), 1u);
    } else {
        // A declined question is status 1, not the 2 of a write that could not be asked about.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("rarizoz: Nichts geändert.\n"), std::string::npos) << result.err;
        EXPECT_EQ(readFile(served.image), before);
    }
}

// " Ja" shows that a leading space and capitals do not matter, the bare newline that the default
// is no, and "yes" that the English word does not count.
INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswerTest,
                         ::testing::Values(AnswerCase{"J", "j\n", true},
                                           AnswerCase{"Ja", " Ja\n", true},
                                           AnswerCase{"N", "n\n", false},
                                           AnswerCase{"Empty", "\n", false},
                                           AnswerCase{"Yes", "yes\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fixture of its own, because an instantiation runs every TEST_P of its fixture: on
// TerminalAnswerTest this test would get all five answers, and that one these two as well.
class FamilyPidAnswerTest : public CommandLineTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

// The chip's serial is MU2232, yet the command names it with a B appended, as one channel of the
// two-channel chip. The question repeats the name as given, while the pair written is the one the
// whole chip has.
TEST_P(FamilyPidAnswerTest, TheQuestionNamesThePair) {
    const ServedChip served = chip("MU2232", ChipType::FT2232H);
    const Bytes before = readFile(served.image);
    Terminal terminal;
    terminal.type(GetParam().typed);
    const ProcessResult result =
        run({served}, {"--reset", "MU2232B", "--family-pid", "--wait", "1"}, terminal.path());
    // Anchored at position 0: the line with the pair has to be the first thing on stderr, ahead of
    // the general warning.
    EXPECT_EQ(result.err.rfind("Neue VID/PID von MU2232B: 0403:6010, FTDI Standard für "
                               "FT2232H.\nNach dem ändern der VID/PID",
                               0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find("Wollen sie das wirklich tun? [j/N] "), std::string::npos)
        << result.err;
    const Bytes after = readFile(served.image);
    if (GetParam().written) {
        EXPECT_EQ(result.status, 0) << result.err;
        // 0403:6010 with the low byte of each word first.
        EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6), (Bytes{0x03, 0x04, 0x10, 0x60}));
        EXPECT_EQ(backupFiles().size(), 1u);
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("rarizoz: Nichts geändert.\n"), std::string::npos) << result.err;
        EXPECT_EQ(after, before);
        EXPECT_TRUE(backupFiles().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FamilyPidAnswerTest,
                         ::testing::Values(AnswerCase{"J", "j\n", true},
                                           AnswerCase{"N", "n\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The question names the new pair and the one it replaces; only "ja" writes.
TEST_F(CommandLineTest, TheQuestionOfAChangeToAPairNamesBothPairs) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    // The order matters: "n" has to leave the chip at 1209:0001, which the second question names
    // as the old pair again. With "j" first, the next run would find 1209:7001 already there.
    for (const char* typed : {"n\n", "j\n"}) {
        Terminal terminal;
        terminal.type(typed);
        const ProcessResult result =
            run({served}, {"--reset", "MU000001", "--pair", "1209:7001", "--wait", "1"},
                terminal.path());
        EXPECT_EQ(result.err.rfind("Neue VID/PID von MU000001: 1209:7001 (bisher 1209:0001).\n", 0),
                  0u)
            << result.err;
        const Bytes after = readFile(served.image);
        // The first character tells the two answers apart.
        if (*typed == 'n') {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6), (Bytes{0x09, 0x12, 0x01, 0x70}));
        }
    }
}

// Confirmed at a terminal, a write asks for the replug without --wait, for 120 s; Ctrl+C
// ends the wait, and the status stays the write's.
TEST_F(CommandLineTest, AWriteConfirmedAtATerminalWaitsForTheReplug) {
    const ServedChip served = chip("MU000001");
    Terminal terminal;
    terminal.type("j\n");
    const ProcessResult result =
        run({served}, {"--reset", "MU000001"}, terminal.path(), [](int pid) {
            // The signal goes out only once the request is printed, when the write is done; sent
            // earlier, it could end the process before that. Without the text no signal is sent,
            // and the missing "Warten beendet" fails the test.
            if (test::awaitPrinted(pid, test::kReplugRequest + "; rarizoz wartet bis zu 120 s")) {
                ::kill(pid, SIGINT);
            }
        });
    // Status 0 also shows that the process caught the signal and ended by itself.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nWarten beendet. Geschrieben ist es; rarizoz --show MU000001"),
              std::string::npos)
        << result.out;
}

// On a terminal every writing command names its chip before its question: by serial,
// description and port, with its pairs and words, however the command named the chip.
TEST_F(CommandLineTest, OnATerminalTheChipIsNamedBeforeTheQuestion) {
    // A first run with --yes moves the chip to 1209:7001 and leaves a backup, so each command
    // below has something to change and --restore has a file. Each is then answered with no.
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    // Without this backup, at(0) on the next line would throw.
    ASSERT_EQ(run({served}, {"--reset", "MU000001", "--pair", "1209:7001", "--yes"}).status, 0);
    const std::filesystem::path saved = backupFiles().at(0);
    const Bytes changed = readFile(served.image);
    const std::string chipLine =
        "Chip: Seriennummer MU000001, „Rarizoz Test Adapter“, USB-Port 1-1\n";
    // The pair for --pair is 7002, since the chip already has 7001 and asking for that again would
    // end without a question.
    const std::vector<std::vector<std::string>> calls{
        {"--reset", "MU000001"},
        {"--reset", "--port", "1-1"},
        {"--reset", "MU000001", "--family-pid"},
        {"--reset", "MU000001", "--pair", "1209:7002"},
        {"--restore", saved.string(), "--serial", "MU000001"},
    };
    for (const std::vector<std::string>& args : calls) {
        Terminal terminal;
        // Each "n" leaves the image as it was, so every command starts from the same state and
        // their order does not matter. The terminal is new for each run, so no answer is left over
        // from the last.
        terminal.type("n\n");
        const ProcessResult result = run({served}, args, terminal.path());
        EXPECT_EQ(result.status, 1) << args[1];
        // The expected text stops at the arrow because the target differs: 1209:7002 for --pair,
        // 1209:0001 for the backup.
        EXPECT_EQ(result.out.rfind(chipLine + "FT232R, internes EEPROM; VID/PID 1209:7001 → ", 0),
                  0u)
            << result.out;
        EXPECT_NE(result.out.find("Wörter (Adresse: alt → neu): "), std::string::npos)
            << result.out;
        EXPECT_NE(result.err.find("Wollen sie das wirklich tun? [j/N] "), std::string::npos)
            << result.err;
        EXPECT_EQ(readFile(served.image), changed) << args[1];
    }
    // The one backup is that of the first run; a second would mean that a declined command had
    // gone on to write.
    EXPECT_EQ(backupFiles().size(), 1u);
    // Guards the setup: had the first run changed nothing, the comparisons in the loop would prove
    // little.
    EXPECT_NE(before, changed);
}

} // namespace
} // namespace rarizoz::emulator

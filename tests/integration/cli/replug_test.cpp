// The wait after a write for the replug, under rarizoz-emulator, which unplugs and plugs
// through its control FIFO as the owner's hand does: the chip back with its new pair and
// ftdi_sio on every channel, a chip that does not keep the write, no replug within the time,
// Ctrl+C, and --yes without a terminal, which never waits.
#include "tests/integration/cli/child_output.hpp"
#include "tests/integration/cli/launcher_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::awaitPrinted;
using test::kReplugRequest;
using test::sendControl;

// Each test hands run() a function that plays the owner's hand while the binary waits. That
// function gets a pid, watches the output for kReplugRequest and then sends commands into the
// control FIFO. The tests judge the end of standard output, the exit status and the image file.
class ReplugTest : public CommandLineTest {
protected:
    // The same path goes to run() and to sendControl(), so both ends meet at one FIFO inside the
    // test's own directory.
    std::string fifo() const { return (dir_ / "control").string(); }

    // Once the binary waits: the chip out, and in again from its file.
    std::function<void(int)> replug(const ServedChip& served) {
        // The chip is captured by value because the returned function outlives this call. The
        // fixture is captured as a pointer and must still exist when the function runs.
        return [this, served](int pid) {
            // An unplug sent before the request is printed could hit the write itself. If the
            // request is not seen, nothing is sent and the expected report does not appear.
            if (awaitPrinted(pid, kReplugRequest)) {
                // The unplug must go first. Both commands name the same image file, so the chip
                // comes back with whatever the write left in it.
                sendControl(fifo(), "unplug " + served.image.string());
                sendControl(fifo(), std::string("plug ") + std::string(chipTypeName(served.type)) +
                                        "=" + served.image.string());
            }
        };
    }
};

// The serial builds the image, while the argument picks the device. They differ for a chip with
// two channels, where "Q2232" in the image is addressed as "Q2232B".
struct ServedCase {
    const char* name;
    ChipType type;
    const char* serial;   // as the image carries it
    const char* argument; // as --reset takes it
    // The expected lines in channel order, without the two leading spaces and the newline that the
    // test adds.
    std::vector<std::string> channels;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const ServedCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplugServed : public ReplugTest, public testing::WithParamInterface<ServedCase> {};

TEST_P(ReplugServed, SaysTheNewPairAndEachChannelsTtyAndExitsZero) {
    const ServedCase& c = GetParam();
    const ServedChip served = chip(c.serial, c.type);
    // The 40 seconds are only an upper limit; the wait ends as soon as the chip is back.
    const ProcessResult result = run({served}, {"--reset", c.argument, "--yes", "--wait", "40"},
                                     "/dev/null", replug(served), fifo());
    EXPECT_EQ(result.status, 0) << result.err;
    std::string report =
        "USB-Port 1-1: ausgesteckt.\nWieder da an USB-Port 1-1: VID/PID 0403:6001\n";
    // One line for each channel, so a chip with two channels must report both before the closing
    // line.
    for (const std::string& channel : c.channels) {
        report += "  " + channel + "\n";
    }
    report += "ftdi_sio hat jeden Kanal genommen: fertig.\n";
    // This must stop the test: with output shorter than the report the unsigned subtraction below
    // would wrap, and substr would throw for a start beyond the end.
    ASSERT_GE(result.out.size(), report.size()) << result.out;
    // Only the tail is compared, so what is printed before the wait may change freely.
    EXPECT_EQ(result.out.substr(result.out.size() - report.size()), report) << result.out;
    expectOnlyIdsAndChecksumChanged(buildImage(c.type, sampleIdentity(c.serial)),
                                    readFile(served.image));
}

// The FT2232H is addressed through its channel B, yet the report must still cover both channels, A
// on ttyUSB0 and B on ttyUSB1.
INSTANTIATE_TEST_SUITE_P(Chips, ReplugServed,
                         testing::Values(ServedCase{"FT232R",
                                                    ChipType::FT232R,
                                                    "Q0000001",
                                                    "Q0000001",
                                                    {"Kanal A: ftdi_sio, /dev/ttyUSB0"}},
                                         ServedCase{"FT2232H",
                                                    ChipType::FT2232H,
                                                    "Q2232",
                                                    "Q2232B",
                                                    {"Kanal A: ftdi_sio, /dev/ttyUSB0",
                                                     "Kanal B: ftdi_sio, /dev/ttyUSB1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clone that takes the write and reads it back, but comes back with its old pair.
TEST_F(ReplugTest, AChipThatDidNotKeepTheWriteNamesTheBackupAndExitsOne) {
    ServedChip served = chip("Q0000002");
    // Set before run(), so that the chip is served with this behaviour from the start.
    served.forgets = true;
    // Read before the run, as the reference for both the chip's file and the backup.
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--reset", "Q0000002", "--yes", "--wait", "40"},
                                     "/dev/null", replug(served), fifo());
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // An ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(backupFiles().size(), 1u);
    const std::string told =
        "Wieder da an USB-Port 1-1: VID/PID 1209:0001\n"
        "  Kanal A: kein Treiber\n"
        "Der Chip zeigt wieder seine alte VID/PID 1209:0001: er hat das Geschriebene nicht "
        "behalten, obwohl es sich zurücklesen ließ. Manche Nachbauten tun das.\n"
        "Die Sicherung des Abbilds vor dem Schreiben: " +
        backupFiles().front().string() + "\n";
    ASSERT_GE(result.out.size(), told.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - told.size()), told) << result.out;
    EXPECT_EQ(readFile(served.image), before) << "the chip came back as it was";
    EXPECT_EQ(readFile(backupFiles().front()), before);
}

struct NoReplugCase {
    const char* name;
    // Kept as text because it goes straight in as the argument of --wait; the same number must
    // appear in the expected sentence.
    const char* seconds;
    bool unplug; // the chip goes and never comes back
    // Only the beginning of the closing line; the test appends the part both cases share.
    std::string said;
};

void PrintTo(const NoReplugCase& c, std::ostream* os) {
    *os << c.name;
}

class NoReplug : public ReplugTest, public testing::WithParamInterface<NoReplugCase> {};

// Nothing back in time: the write is done, and --show tells the rest; the status stays 0.
TEST_P(NoReplug, SaysTheWriteIsDoneAndExitsZero) {
    const NoReplugCase& c = GetParam();
    const ServedChip served = chip("Q0000003");
    const ProcessResult result = run(
        {served}, {"--reset", "Q0000003", "--yes", "--wait", c.seconds}, "/dev/null",
        [&](int pid) {
            // The flag is tested first, so the case without an unplug does not wait for the
            // request at all. No plug follows the unplug, which lets the time run out.
            if (c.unplug && awaitPrinted(pid, kReplugRequest)) {
                sendControl(fifo(), "unplug " + served.image.string());
            }
        },
        fifo());
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string line = c.said +
                             " Geschrieben ist es; rarizoz --show Q0000003 sagt nach dem erneuten "
                             "Anschliessen den Rest.\n";
    ASSERT_GE(result.out.size(), line.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - line.size()), line) << result.out;
    expectOnlyIdsAndChecksumChanged(buildImage(ChipType::FT232R, sampleIdentity("Q0000003")),
                                    readFile(served.image));
}

// One second is enough when nothing moves. The unplugged case gets five, since the request must be
// seen and the unplug noticed before the time ends; otherwise the other sentence would be printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoReplug,
    testing::Values(NoReplugCase{"NotUnplugged", "1", false, "In 1 s kam das Gerät nicht wieder."},
                    NoReplugCase{"UnpluggedNeverBack", "5", true,
                                 "Das Gerät wurde ausgesteckt, kam aber in 5 s nicht wieder."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplugTest, CtrlCEndsTheWaitAndTheStatusStaysTheWrites) {
    const ServedChip served = chip("Q0000004");
    // With an hour to wait, the signal is what ends the run, not the time limit.
    const ProcessResult result = run(
        {served}, {"--reset", "Q0000004", "--yes", "--wait", "3600"}, "/dev/null",
        [](int pid) {
            // A signal sent before the request is printed could interrupt the write instead of the
            // wait.
            if (awaitPrinted(pid, kReplugRequest)) {
                ::kill(pid, SIGINT); // the launcher hands it to the binary, as a terminal does
            }
        },
        fifo());
    // The write had already succeeded, so breaking off the wait must not turn the status into a
    // failure.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string line = "Warten beendet. Geschrieben ist es; rarizoz --show Q0000004 sagt "
                             "nach dem erneuten Anschliessen den Rest.\n";
    ASSERT_GE(result.out.size(), line.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - line.size()), line) << result.out;
    expectOnlyIdsAndChecksumChanged(buildImage(ChipType::FT232R, sampleIdentity("Q0000004")),
                                    readFile(served.image));
}

// A script is never held: with --yes and no terminal only --wait waits.
TEST_F(ReplugTest, YesWithoutATerminalNeverAsksForTheReplug) {
    const ServedChip served = chip("Q0000005");
    // Both runs use the same chip, and the one with --pair must stay last because the check after
    // the loop expects its pair.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--reset", "Q0000005", "--yes"},
          std::vector<std::string>{"--reset", "Q0000005", "--yes", "--pair", "1209:7001"}}) {
        const ProcessResult result = run({served}, args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Neither the request nor the closing line of a wait may appear, which shows that no wait
        // was begun.
        EXPECT_EQ(result.out.find(kReplugRequest), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Geschrieben ist es"), std::string::npos) << result.out;
    }
    const Bytes after = readFile(served.image);
    // Bytes 2 to 5 hold the VID and then the PID, low byte first: 1209 is stored as 09 12 and 7001
    // as 01 70.
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6), (Bytes{0x09, 0x12, 0x01, 0x70}));
}

} // namespace
} // namespace rarizoz::emulator

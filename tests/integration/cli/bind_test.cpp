// --bind, --unbind and --show's drivers, the real binary on this test's emulated bus
// (system_root_fixture.hpp).
#include "driver/bind_rule.hpp"
#include "tests/integration/cli/system_root_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/udev/udevadm_output.hpp"
#include "tests/integration/udev/udevadm_run.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

using BindTest = SystemRootTest;

// Follows one real bind through each trace it leaves: the rule file, the modprobe log, the write
// to new_id and the interface's driver and port. Then the rule itself is given to the real
// udevadm.
TEST_F(BindTest, BindHandsAMakersChipToFtdiSioWithoutTouchingItsEeprom) {
    Chip& chip = plugChip("MB000001");
    // If the driver held the chip from the start, the check for ftdi_sio after the bind would
    // prove nothing.
    ASSERT_EQ(chip.interfaceDriver(0), "") << "ftdi_sio does not take a maker's pair by itself";

    const ProcessResult bound = rarizoz({"--bind", "MB000001", "--yes"});
    ASSERT_EQ(bound.status, 0) << bound.out << bound.err;
    EXPECT_EQ(bound.err, "");
    EXPECT_NE(bound.out.find("Kanal A: ftdi_sio, /dev/ttyUSB0"), std::string::npos) << bound.out;

    EXPECT_EQ(ruleNames(), std::vector<std::string>{"71-rarizoz-bind-1209-0001.rules"});
    EXPECT_EQ(contents(rule()), driver::bindRuleText(kPair));
    struct stat status {};
    ASSERT_EQ(::stat(rule().c_str(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly 0644: written by the owner, readable by everyone.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(contents(modprobeLog()), "ftdi_sio\n");
    // The driver's file takes the pair as two hex numbers with a space between them, so 1209:0001
    // arrives as "1209 0001". Comparing the whole list also rules out a second write.
    EXPECT_EQ(newIdWrites(), (std::vector<DriverIdWrite>{{DriverIdFile::NewId, "1209 0001"}}));
    EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio");
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
    expectNoChipTouched();

    // The rule it wrote, under the real udevadm: it runs for this chip, not for a disk that
    // carries the pair.
    if (const std::string missing = test::udevadmMissing(); !missing.empty()) {
        // The skip leaves the test here, after the checks on the bind itself have run; only the
        // udevadm part is lost.
        GTEST_SKIP() << missing;
    }
    ASSERT_EQ(test::privateNamespaceRefused(), "");
    const fs::path scratch = dir_ / "udev";
    fs::create_directories(scratch);
    const ProcessResult forChip = test::udevadmTestAdd(
        test::deviceRecord(test::chip(ChipType::FT232R, 0x1209, 0x0001), 12), rules(), scratch);
    ASSERT_TRUE(test::readTheRule(forChip, rule().filename().string()))
        << forChip.out << forChip.err;
    EXPECT_EQ(test::udevadmRunCommands(forChip.out).size(), 2u) << forChip.out;
    const ProcessResult forDisk = test::udevadmTestAdd(
        test::deviceRecord(foreignSysfsDescriptors(0x1209, 0x0001, 0x0600, true, true), 480),
        rules(), scratch);
    // An empty command list means something only if udevadm did read the rule, so that is asserted
    // first. Otherwise a rule that was never loaded would look like one that does not match the
    // disk.
    ASSERT_TRUE(test::readTheRule(forDisk, rule().filename().string()));
    EXPECT_TRUE(test::udevadmRunCommands(forDisk.out).empty()) << forDisk.out;
}

// The driver takes a pair, not a single channel, so a bind that names one channel's serial has to
// give both channels a port.
TEST_F(BindTest, EveryChannelGetsItsPortAndShowNamesThem) {
    Chip& chip = plugChip("MB2232", ChipType::FT2232H);
    // The state before the bind is checked too, so that the ports and the rule shown afterwards
    // are known to come from the bind.
    const ProcessResult before = rarizoz({"--show", "MB2232A"});
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.out.find("Kanal A: kein Treiber\nKanal B: kein Treiber\n"
                              "Keine Regel von rarizoz für 1209:0001\n"),
              std::string::npos)
        << before.out;

    // The bind names channel B while --show names channel A: either serial leads to the whole
    // chip.
    const ProcessResult bound = rarizoz({"--bind", "MB2232B", "--yes"});
    ASSERT_EQ(bound.status, 0) << bound.out << bound.err;
    // The bind's report indents its channel lines and --show does not, hence the two spaces before
    // Kanal B here and none in the search below.
    EXPECT_NE(bound.out.find("Kanal A: ftdi_sio, /dev/ttyUSB0\n  Kanal B: ftdi_sio, /dev/ttyUSB1"),
              std::string::npos)
        << bound.out;
    EXPECT_EQ(chip.interfaceTty(1), "ttyUSB1");

    const ProcessResult after = rarizoz({"--show", "MB2232A"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("Kanal A: ftdi_sio, /dev/ttyUSB0\nKanal B: ftdi_sio, /dev/ttyUSB1\n"
                             "Regel von rarizoz für 1209:0001: " +
                             rule().string() + "\n"),
              std::string::npos)
        << after.out;
}

// A chip of a newer family, here a two-channel one at FT4232HA's release: nothing of the
// binding looks at its EEPROM.
TEST_F(BindTest, ANewerFamilysChipIsBoundAsAnyOther) {
    // The descriptors are those of an FT2232H and only the release differs, so the chip still has
    // two interfaces to bind.
    Chip& chip = plugChip("MB3600", withRelease(ChipType::FT2232H, 0x3600));
    const ProcessResult bound = rarizoz({"--bind", "MB3600B", "--yes"});
    ASSERT_EQ(bound.status, 0) << bound.out << bound.err;
    EXPECT_NE(bound.out.find("Kanal A: ftdi_sio, /dev/ttyUSB0\n  Kanal B: ftdi_sio, /dev/ttyUSB1"),
              std::string::npos)
        << bound.out;
    // One write serves both channels, since they share the pair.
    EXPECT_EQ(newIdWrites(), (std::vector<DriverIdWrite>{{DriverIdFile::NewId, "1209 0001"}}));
    EXPECT_EQ(chip.interfaceTty(1), "ttyUSB1");
    expectNoChipTouched();
}

TEST_F(BindTest, UnbindTakesItBackAndSaysTheChipIsHeldUntilItLeaves) {
    Chip& chip = plugChip("MB000001");
    ASSERT_EQ(rarizoz({"--bind", "MB000001", "--yes"}).status, 0);

    const ProcessResult unbound = rarizoz({"--unbind", "MB000001", "--yes"});
    ASSERT_EQ(unbound.status, 0) << unbound.out << unbound.err;
    EXPECT_TRUE(ruleNames().empty());
    const std::vector<DriverIdWrite> writes = bus_->driverIdWrites();
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // written.
    ASSERT_FALSE(writes.empty());
    // Only the last entry is compared because the bind's own new_id write is still in the list.
    // The pair is added through the usb-serial driver's new_id but taken away through the usb
    // driver's remove_id.
    EXPECT_EQ(writes.back(), (DriverIdWrite{DriverIdFile::UsbRemoveId, "1209 0001"}));
    EXPECT_NE(unbound.out.find("MB000001 hält ftdi_sio weiter (/dev/ttyUSB0), bis er abgezogen "
                               "wird."),
              std::string::npos)
        << unbound.out;
    EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio") << "the kernel lets go only at the unplug";

    // Plugged in again, the chip has no driver.
    const fs::path image = chip.imageFile();
    // The image path was fetched before the unplug, and the old reference is not used after it.
    // Plugging the same image in again brings back the same serial, which the --show below relies
    // on.
    bus_->unplug(chip);
    Chip& again = bus_->plug(ChipType::FT232R, image);
    EXPECT_EQ(again.interfaceDriver(0), "");
    const ProcessResult shown = rarizoz({"--show", "MB000001"});
    EXPECT_NE(shown.out.find("Kanal A: kein Treiber\nKeine Regel von rarizoz für 1209:0001\n"),
              std::string::npos)
        << shown.out;
}

TEST_F(BindTest, UnbindByPairNeedsNoChip) {
    // The text has to be the one rarizoz writes itself, as a file of this name with other content
    // is refused. The temporary stream closes at the end of the statement, so the file is complete
    // before the program reads it.
    std::ofstream(rule()) << driver::bindRuleText(kPair);
    const ProcessResult unbound = rarizoz({"--unbind", "1209:0001", "--yes"});
    ASSERT_EQ(unbound.status, 0) << unbound.out << unbound.err;
    EXPECT_TRUE(ruleNames().empty());
    // The pair is taken from the driver even though no chip is plugged in and this test made no
    // bind before.
    EXPECT_EQ(bus_->driverIdWrites(),
              (std::vector<DriverIdWrite>{{DriverIdFile::UsbRemoveId, "1209 0001"}}));
    EXPECT_NE(unbound.out.find("Kein angeschlossener Chip mit 1209:0001 hängt an ftdi_sio."),
              std::string::npos)
        << unbound.out;
}

TEST_F(BindTest, APairBoundAlreadyIsNotBoundTwice) {
    plugChip("MB000001");
    ASSERT_EQ(rarizoz({"--bind", "MB000001", "--yes"}).status, 0);
    const ProcessResult again = rarizoz({"--bind", "MB000001", "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("gibt es schon, und ftdi_sio hält den Chip: /dev/ttyUSB0."),
              std::string::npos)
        << again.out;
    EXPECT_EQ(ruleNames(), std::vector<std::string>{rule().filename().string()});
    // Still one new_id write and one modprobe line after two runs, so the second run ended before
    // either step.
    EXPECT_EQ(newIdWrites().size(), 1u);
    EXPECT_EQ(contents(modprobeLog()), "ftdi_sio\n");
}

// What the run without root may see of the test's folders and the bus, as on a real system.
void letNobodyLookAround(const fs::path& dir, const fs::path& bus) {
    // Mode 0755 lets other users enter and list the folders but not write into them. It is needed
    // only when the test runs as root and starts the program as another user.
    for (const fs::path& path : {dir, bus}) {
        ::chmod(path.c_str(), 0755);
    }
}

// The pair 0403:6001 is in the driver's own table, so the chip is held as soon as it is plugged
// in. The bind therefore has to end with status 0 before it asks for root.
TEST_F(BindTest, FtdisOwnPairNeedsNothingNotEvenRoot) {
    Chip& chip = plugChip("MB000009", ChipType::FT232R, {0x0403, 0x6001});
    ASSERT_EQ(chip.interfaceDriver(0), "ftdi_sio");
    // The flag asks for a run without root only if the test has root to give up; otherwise the
    // program runs unprivileged anyway.
    const bool root = ::geteuid() == 0;
    if (root) {
        letNobodyLookAround(dir_.path(), bus_->rootDirectory());
    }
    const ProcessResult result = rarizoz({"--bind", "MB000009", "--yes"}, {}, root);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "MB000009: ftdi_sio nimmt 0403:6001 von sich aus; nichts zu tun.\n");
    EXPECT_TRUE(ruleNames().empty());
    EXPECT_TRUE(bus_->driverIdWrites().empty());
    const ProcessResult unbound = rarizoz({"--unbind", "0403:6001", "--yes"});
    EXPECT_EQ(unbound.status, 0) << unbound.err;
    EXPECT_TRUE(bus_->driverIdWrites().empty());
}

TEST_F(BindTest, WithoutRootNothingIsWritten) {
    plugChip("MB000001");
    const bool root = ::geteuid() == 0;
    if (root) {
        letNobodyLookAround(dir_.path(), bus_->rootDirectory());
    }
    // One command names a chip by serial and the other only a pair, so the refusal is checked on
    // both ways in.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bind", "MB000001", "--yes"},
          std::vector<std::string>{"--unbind", "1209:0001", "--yes"}}) {
        const ProcessResult result = rarizoz(args, {}, root);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        // The message repeats the option and its target but not --yes: the first round expects
        // "sudo rarizoz --bind MB000001".
        EXPECT_EQ(result.err, "rarizoz: " + args[0] + " " + args[1] +
                                  " braucht Root-Rechte: sudo "
                                  "rarizoz " +
                                  args[0] + " " + args[1] + "; nichts geändert.\n");
    }
    EXPECT_TRUE(ruleNames().empty());
    EXPECT_FALSE(fs::exists(modprobeLog()));
    EXPECT_TRUE(bus_->driverIdWrites().empty());
}

// Bad input and a system that refuses: a clear line, a status, and nothing left half-done.
struct Refusal {
    // Becomes the last part of the test's name, so it has to be unique among the cases and made of
    // letters and digits only.
    const char* name;
    // Without the program itself, which the test puts in front.
    std::vector<std::string> args;
    // Makes the system refuse before the run.
    void (*prepare)(BindTest&, const fs::path& rules, const fs::path& sysfs);
    test::EnvChanges env;
    // 2 where the command line is at fault, as with a malformed pair or a missing --yes without a
    // terminal; 1 where the system or what is plugged in stands in the way.
    int status;
    // A part of the error output; it is searched for, not compared as a whole.
    const char* says;
    std::vector<std::string> rulesLeft; // the rules folder afterwards
    // True for the cases that fail at modprobe or after it. With rulesLeft empty, such a case
    // shows that a rule already written was taken back.
    bool modprobeRuns;
    bool readOnlyRules = false; // the rules folder on a read-only mount (root only)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failing case would be printed as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class BindRefusal : public BindTest, public testing::WithParamInterface<Refusal> {};

TEST_P(BindRefusal, SaysWhyAndLeavesNothingHalfDone) {
    const Refusal& c = GetParam();
    plugChip("MB000001");
    // Two chips with one serial but different pairs, there for every case though only one case
    // names them. The order of plugging matters: MB000001 goes first, and the expected message
    // places these two at ports 1-2 and 1-3.
    plugChip("CLONE01");
    plugChip("CLONE01", ChipType::FT232R, {0x1209, 0x0002});
    // Runs after the chips are plugged in, so that it can replace files of the bus before the
    // program looks at them.
    if (c.prepare != nullptr) {
        c.prepare(*this, rules(), bus_->rootDirectory() + "/sys");
    }
    std::vector<std::string> argv{kRarizoz};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.readOnlyRules) {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to mount the rules folder read-only";
        }
        // Root writes into any folder whatever its mode; a read-only mount refuses even root,
        // as a read-only /etc does.
        const std::string remount = "mount --bind \"$0\" \"$0\" && "
                                    "mount -o remount,bind,ro \"$0\" && exec \"$@\"";
        // The shell takes the argument after the script, the rules folder, as $0 and the rest, the
        // program with its arguments, as "$@". The folder is first bound onto itself because only
        // a mount can be remounted read-only. exec makes the status the program's own, and the
        // separate mount namespace keeps the test's own view of the folder writable.
        argv.insert(argv.begin(), {"unshare", "--mount", "sh", "-c", remount, rules().string()});
    }
    const ProcessResult result = test::runProcessWithEnv(argv, environment(c.env));
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    std::vector<std::string> left;
    // Keeps a missing folder from being listed; it then counts as one without rules.
    if (fs::is_directory(rules())) {
        left = ruleNames();
    }
    EXPECT_EQ(left, c.rulesLeft) << "no temporary file, no rule without the bind";
    EXPECT_EQ(fs::exists(modprobeLog()), c.modprobeRuns);
    // No case may get as far as handing the pair to the driver, not even those in which modprobe
    // ran.
    EXPECT_TRUE(newIdWrites().empty());
    expectNoChipTouched();
}

// At namespace scope because prepare is a plain function pointer: the lambdas below cannot capture
// anything, but they can use this name.
const std::string kRuleName = "71-rarizoz-bind-1209-0001.rules";

INSTANTIATE_TEST_SUITE_P(
    Cases, BindRefusal,
    testing::Values(
        Refusal{"AnUnknownSerial",
                {"--bind", "NOSUCH", "--yes"},
                nullptr,
                {},
                1,
                "NOSUCH: Kein FTDI-Chip mit dieser Seriennummer.",
                {},
                false},
        Refusal{"TwoChipsWithOneSerial",
                {"--bind", "CLONE01", "--yes"},
                nullptr,
                {},
                1,
                "CLONE01: Mehrere Chips tragen diese Seriennummer, an den USB-Ports 1-2, 1-3; "
                "rarizoz nimmt keinen von ihnen. --port nennt einen an Stelle der Seriennummer, "
                "etwa --port 1-2.",
                {},
                false},
        Refusal{"ARulesFolderThatCannotBeWritten",
                {"--bind", "MB000001", "--yes"},
                nullptr,
                {},
                1,
                "die Regel lässt sich dort nicht schreiben (Read-only file system). Nichts "
                "geändert.",
                {},
                false,
                true},
        Refusal{"ARuleOfOurNameThatIsNotOurs",
                {"--bind", "MB000001", "--yes"},
                [](BindTest&, const fs::path& rules, const fs::path&) {
                    // The name is the one rarizoz would use but the text is not, so the bind has
                    // to stop and leave the file, as rulesLeft expects.
                    std::ofstream(rules / kRuleName) << "# the admin's own\n";
                },
                {},
                1,
                "gibt es schon, aber nicht von rarizoz; rarizoz ändert sie nicht.",
                {kRuleName},
                false},
        Refusal{"UnbindLeavesARuleThatIsNotOurs",
                {"--unbind", "1209:0001", "--yes"},
                [](BindTest&, const fs::path& rules, const fs::path&) {
                    std::ofstream(rules / kRuleName) << "# the admin's own\n";
                },
                {},
                1,
                "gibt es schon, aber nicht von rarizoz; rarizoz ändert sie nicht.",
                {kRuleName},
                false},
        Refusal{"ModprobeFails",
                {"--bind", "MB000001", "--yes"},
                nullptr,
                {{"RARIZOZ_TEST_MODPROBE_STATUS", "1"}},
                1,
                "modprobe ftdi_sio endete mit Status 1. Die Regel ist wieder entfernt; nichts "
                "geändert.",
                {},
                true},
        Refusal{"ANewIdThatRefusesTheWrite",
                {"--bind", "MB000001", "--yes"},
                [](BindTest&, const fs::path&, const fs::path& sysfs) {
                    // The kernel's refusals (EINVAL, ...) cannot be made with a plain file;
                    // a folder in its place refuses every write.
                    const fs::path newId = sysfs / "bus/usb-serial/drivers/ftdi_sio/new_id";
                    // The plain file has to go first, since a folder cannot be created over it.
                    // Opening a folder for writing fails with "Is a directory" even for root, so
                    // the run gets past the rule and modprobe, fails at this write and has to
                    // remove the rule again.
                    fs::remove(newId);
                    fs::create_directory(newId);
                },
                {},
                1,
                "new_id: Is a directory. Die Regel ist wieder entfernt; nichts geändert.",
                {},
                true},
        Refusal{"NoTerminalAndNoYes",
                {"--bind", "MB000001"},
                nullptr,
                {},
                2,
                "Ohne Terminal schreibt rarizoz nur mit --yes; nichts geändert.",
                {},
                false},
        Refusal{"UnbindAShortPair",
                {"--unbind", "12:34"},
                nullptr,
                {},
                2,
                "--unbind: „12:34“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern.",
                {},
                false},
        Refusal{"UnbindAPairOfNoHex",
                {"--unbind", "zzzz:0001"},
                nullptr,
                {},
                2,
                "--unbind: „zzzz:0001“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern.",
                {},
                false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

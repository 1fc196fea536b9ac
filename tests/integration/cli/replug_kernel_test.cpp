// The wait after a write on the test's own bus, with the kernel's module folder under the
// test's system root (system_root_fixture.hpp): a new pair that ftdi_sio's aliases do not
// list, devices that are not the chip, two chips with its serial, and --wait's usage errors
// before any chip is opened.
#include "tests/integration/cli/child_output.hpp"
#include "tests/integration/cli/system_root_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/utsname.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::awaitPrinted;
using test::kReplugRequest;
using test::ProcessResult;

// The verdicts below rest on what is listed here: 0403:6001 and 1209:7001 belong to ftdi_sio,
// while 1209:7002 and 1209:0001 are absent and so need --bind. The last line gives its pair to
// another driver. An added pair changes the text expected for it.
const std::string kModulesAlias = "alias usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v1209p7001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                                  "alias usb:v067Bp2303d*dc*dsc*dp*ic*isc*ip*in* pl2303\n";

// The messages name the kernel that is running, so the expected texts ask for its release instead
// of holding a fixed one.
std::string release() {
    // Zeroed, so that a failed uname leaves an empty string and not stray bytes.
    struct utsname names {};
    ::uname(&names);
    // The return type makes a std::string of the array, a copy that outlives the local struct.
    return names.release;
}

// The last size bytes of text, used to compare only how an output ends. A shorter text comes back
// whole: for 3 bytes and a size of 5 the subtraction would wrap around and substr would throw,
// whereas this way the test fails and shows the text. Sizes are bytes, so an umlaut counts as two
// on both sides.
std::string tail(const std::string& text, std::size_t size) {
    return text.size() < size ? text : text.substr(text.size() - size);
}

// Gives each test a modules.alias of its own and a way to pull and replug a chip while the binary
// waits.
class ReplugKernel : public SystemRootTest {
protected:
    // The base goes first, because the folder made here lies under the system root that it
    // prepares.
    void SetUp() override {
        SystemRootTest::SetUp();
        std::filesystem::create_directories(modules());
        // An ofstream makes no folders, hence the line above. The temporary closes at the end of
        // the statement, so the file is complete before a test starts the binary.
        std::ofstream(modules() / "modules.alias") << kModulesAlias;
    }

    // The chip out, and in again from its file, as the owner's hand does.
    void replug(Chip& chip) {
        // What was written survives in the image file, from which plug() makes a new Chip. The
        // caller's reference stays with the one taken out; to reach the new one, look it up with
        // bus().find() and the file.
        const ChipModel model = chip.model();
        const std::filesystem::path file = chip.imageFile();
        bus().unplug(chip);
        bus().plug(model, file);
    }
};

// One change to a new pair and the reason expected for a chip that comes back without a driver.
struct NewPairCase {
    const char* name;
    const char* serial; // empty: the chip has none, and --port names it
    const char* pair;   // --pair's
    std::string why;    // the verdict's reason; RELEASE for the kernel's name
};

void PrintTo(const NewPairCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the bus and alias file of ReplugKernel with the parameter that GetParam() returns.
class ReplugNewPair : public ReplugKernel, public testing::WithParamInterface<NewPairCase> {};

// The chip kept its new pair, but no driver took it: why, and how --bind mends it; exit 0.
TEST_P(ReplugNewPair, SaysWhyFtdiSioDidNotTakeIt) {
    const NewPairCase& c = GetParam();
    Chip& chip = plugChip(c.serial);
    std::vector<std::string> args{"--reset"};
    // The chip is the first one plugged and so sits at port 1-1.
    if (*c.serial == '\0') {
        args.insert(args.end(), {"--port", "1-1"});
    } else {
        args.push_back(c.serial);
    }
    args.insert(args.end(), {"--pair", c.pair, "--yes", "--wait", "40"});
    // The callback runs beside the waiting binary. It replugs only after the request is printed:
    // by then the write is done, and the chip comes back with its new pair.
    const ProcessResult result = rarizoz(args, {}, false, [&](int pid) {
        if (awaitPrinted(pid, kReplugRequest)) {
            replug(chip);
        }
    });
    EXPECT_EQ(result.status, 0) << result.err;
    std::string why = c.why;
    // Every case needs the word RELEASE in its reason: without it find() gives npos and replace()
    // throws. The 7 is the length of that word.
    why.replace(why.find("RELEASE"), 7, release());
    const std::string told = std::string("Wieder da an USB-Port 1-1: VID/PID ") + c.pair +
                             "\n  Kanal A: kein Treiber\nDer Chip hat seine neue VID/PID " +
                             c.pair + ", doch ftdi_sio hält nicht jeden Kanal. " + why + "\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// The first two differ only in how the advice names the chip, by serial or by port. The third pair
// is in kModulesAlias, so the advice is to load the module, not to bind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplugNewPair,
    testing::Values(
        NewPairCase{"NotListedBySerial", "Q0000010", "1209:7002",
                    "Kernel RELEASE: ftdi_sio nimmt 1209:7002 nicht von sich aus (modules.alias): "
                    "sudo rarizoz --bind Q0000010 lässt es ihn nehmen."},
        NewPairCase{"NotListedByPort", "", "1209:7002",
                    "Kernel RELEASE: ftdi_sio nimmt 1209:7002 nicht von sich aus (modules.alias): "
                    "sudo rarizoz --bind --port 1-1 lässt es ihn nehmen."},
        // The emulated kernel does not load a module by its aliases.
        NewPairCase{"ListedButNotLoaded", "Q0000011", "1209:7001",
                    "Kernel RELEASE: ftdi_sio nimmt 1209:7001 von sich aus, doch kein Treiber "
                    "hält ihn: ist ftdi_sio geladen? (sudo modprobe ftdi_sio)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Known by its serial, the chip may come back at another port; what arrives before it is
// said and not taken for it.
TEST_F(ReplugKernel, DevicesThatAreNotTheChipAreSaidAndPassedBy) {
    Chip& chip = plugChip("Q0000012");
    const ProcessResult result =
        rarizoz({"--reset", "Q0000012", "--yes", "--wait", "40"}, {}, false, [&](int pid) {
            // Leaves only the callback; the chip stays plugged, and the comparison of the output
            // then fails.
            if (!awaitPrinted(pid, kReplugRequest)) {
                return;
            }
            const ChipModel model = chip.model();
            const std::filesystem::path file = chip.imageFile();
            bus().unplug(chip);
            // The order of plugging sets the ports: the stick takes the freed 1-1, the chip with
            // the other serial 1-2, and the written chip comes back at 1-3.
            bus().plugForeignDevice(0x0781, 0x5567, 0x0100, "Cruzer Blade", "4C530001");
            plugChip("Q0000099");
            bus().plug(model, file);
        });
    EXPECT_EQ(result.status, 0) << result.err;
    // The lines follow the order of arrival. The other chip has a pair that ftdi_sio does not
    // list, so /dev/ttyUSB0 is left for the written one.
    const std::string told =
        "USB-Port 1-1: ausgesteckt.\n"
        "USB-Port 1-1: 0781:5567 „Cruzer Blade“ ist nicht der Chip; rarizoz wartet weiter.\n"
        "USB-Port 1-2: ein Chip mit der Seriennummer Q0000099, nicht mit der Seriennummer "
        "Q0000012; rarizoz wartet weiter.\n"
        "Wieder da an USB-Port 1-3: VID/PID 0403:6001\n"
        "  Kanal A: ftdi_sio, /dev/ttyUSB0\n"
        "ftdi_sio hat jeden Kanal genommen: fertig.\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// Without a serial of its own, the chip is known by its port alone: a chip at another port is
// not taken for it.
TEST_F(ReplugKernel, AChipWithoutASerialAtAnotherPortIsNotTaken) {
    // What turns up at 1-2 is the very chip that was written, and it is still not taken, since
    // nothing on it tells it from another. The 600 seconds keep the wait from running out before
    // Ctrl+C ends it.
    Chip& chip = plugChip("");
    const ProcessResult result =
        rarizoz({"--reset", "--port", "1-1", "--yes", "--wait", "600"}, {}, false, [&](int pid) {
            if (!awaitPrinted(pid, kReplugRequest)) {
                return;
            }
            const ChipModel model = chip.model();
            const std::filesystem::path file = chip.imageFile();
            bus().unplug(chip);
            // The stick occupies 1-1, which pushes the returning chip to 1-2.
            bus().plugForeignDevice(0x0781, 0x5567, 0x0100, "Cruzer Blade", "4C530001");
            bus().plug(model, file);
            // Waiting for this line before the signal makes sure that it is in the output compared
            // below.
            if (awaitPrinted(pid, "USB-Port 1-2: ein Chip")) {
                ::kill(pid, SIGINT);
            }
        });
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string told =
        "USB-Port 1-2: ein Chip mit 0403:6001, doch ohne eigene Seriennummer ist der Chip nur an "
        "seinem Port zu erkennen, USB-Port 1-1; rarizoz wartet weiter.\n"
        "Warten beendet. Geschrieben ist es; rarizoz --show --port 1-1 sagt nach dem erneuten "
        "Anschliessen den Rest.\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// The first chip is never pulled. The second comes only after the request, because a serial shared
// from the start would make --reset refuse before any write.
TEST_F(ReplugKernel, TwoChipsWithItsSerialEndTheWait) {
    plugChip("Q0000013");
    const ProcessResult result =
        rarizoz({"--reset", "Q0000013", "--yes", "--wait", "40"}, {}, false, [&](int pid) {
            if (awaitPrinted(pid, kReplugRequest)) {
                plugChip("Q0000013");
            }
        });
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string told =
        "Zwei Chips mit der Seriennummer Q0000013 stecken jetzt (USB-Port 1-1, 1-2): welcher der "
        "geschriebene ist, lässt sich nicht sagen. rarizoz --show --port PORT zeigt jeden.\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// --restore waits as --reset does: here the backup puts the maker's pair back.
TEST_F(ReplugKernel, ARestoreBackToTheMakersPairSaysItNeedsBind) {
    // Two writes: --reset moves the chip from 1209:0001 to 0403:6001 and leaves the backup, which
    // --restore then writes back.
    Chip& chip = plugChip("Q0000015");
    // Without --wait and without a terminal this run ends after the write and does not wait for a
    // replug.
    ASSERT_EQ(rarizoz({"--reset", "Q0000015", "--yes"}).status, 0);
    ASSERT_EQ(backupFiles().size(), 1u);
    const std::filesystem::path backup = backupFiles().front();
    // Between the two writes the chip is replugged, since a new pair shows only after that.
    replug(chip);
    // The replug made a new Chip from the same file; chip still refers to the one taken out, so
    // the callback needs this pointer.
    Chip* written = bus().find(chip.imageFile());
    ASSERT_NE(written, nullptr);
    const ProcessResult result =
        rarizoz({"--restore", backup.string(), "--serial", "Q0000015", "--yes", "--wait", "40"}, {},
                false, [&](int pid) {
                    if (awaitPrinted(pid, kReplugRequest)) {
                        replug(*written);
                    }
                });
    EXPECT_EQ(result.status, 0) << result.err;
    // "Neue" is the pair just written, here the one the chip had at first. It is not in
    // kModulesAlias, hence the advice to bind.
    const std::string told = "Wieder da an USB-Port 1-1: VID/PID 1209:0001\n"
                             "  Kanal A: kein Treiber\n"
                             "Der Chip hat seine neue VID/PID 1209:0001, doch ftdi_sio hält nicht "
                             "jeden Kanal. Kernel " +
                             release() +
                             ": ftdi_sio nimmt 1209:0001 nicht von sich aus (modules.alias): sudo "
                             "rarizoz --bind Q0000015 lässt es ihn nehmen.\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// A rescued chip gets its serial from the image: until it is back it is known by its port.
TEST_F(ReplugKernel, ARescuedChipIsKnownByItsPortAndComesBackWithItsSerial) {
    // An image full of FF has no serial to go by, so the port is all that identifies this chip
    // during the wait.
    Chip& blank =
        plugImage(ChipType::FT232BM,
                  std::vector<std::uint8_t>(chipImageSize(ChipType::FT232BM), 0xFF), "blank.img");
    const std::filesystem::path file =
        writeImage("rescue.bin", buildImage(ChipType::FT232BM, test::sampleIdentity("R0000001")));
    const ProcessResult result =
        rarizoz({"--rescue", file.string(), "--yes", "--wait", "40"}, {}, false, [&](int pid) {
            if (awaitPrinted(pid, kReplugRequest)) {
                replug(blank);
            }
        });
    EXPECT_EQ(result.status, 0) << result.err;
    // The advice names the port, although the chip now carries R0000001 from the rescue image.
    const std::string told = "Wieder da an USB-Port 1-1: VID/PID 1209:0001\n"
                             "  Kanal A: kein Treiber\n"
                             "Der Chip hat seine neue VID/PID 1209:0001, doch ftdi_sio hält nicht "
                             "jeden Kanal. Kernel " +
                             release() +
                             ": ftdi_sio nimmt 1209:0001 nicht von sich aus (modules.alias): sudo "
                             "rarizoz --bind --port 1-1 lässt es ihn nehmen.\n";
    EXPECT_EQ(tail(result.out, told.size()), told) << result.out;
}

// A command line to be refused, with the message expected for it; the test itself adds the
// program's name and the newline.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string says;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplugUsage : public ReplugKernel, public testing::WithParamInterface<UsageCase> {};

TEST_P(ReplugUsage, RefusedBeforeAnyChipIsOpened) {
    // The chip named in the arguments is really there, so the refusal cannot come from a missing
    // chip.
    plugChip("Q0000014");
    const ProcessResult result = rarizoz(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("rarizoz: " + GetParam().says + "\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    // Together with the empty backup list this shows that --wait is checked before the command
    // starts its work.
    expectNoChipTouched();
    EXPECT_TRUE(backupFiles().empty());
}

// The message quotes the value as typed. The bounds belong to the range: 1 and 3600 are allowed, 0
// and 100000 are not.
std::string notANumber(const std::string& given) {
    return "--wait: „" + given + "“ ist keine Zahl von 1 bis 3600 (Sekunden).";
}

// In the last case 5 is a valid number, so what is refused there is --wait beside --show, not its
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplugUsage,
    testing::Values(
        UsageCase{"Zero", {"--reset", "Q0000014", "--yes", "--wait", "0"}, notANumber("0")},
        UsageCase{"MinusOne", {"--reset", "Q0000014", "--yes", "--wait", "-1"}, notANumber("-1")},
        UsageCase{"NoNumber", {"--reset", "Q0000014", "--yes", "--wait", "x"}, notANumber("x")},
        UsageCase{
            "TooLong", {"--reset", "Q0000014", "--yes", "--wait", "100000"}, notANumber("100000")},
        UsageCase{"ForTheShow",
                  {"--show", "Q0000014", "--wait", "5"},
                  "--wait gilt nur für --reset, --restore und --rescue DATEI."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

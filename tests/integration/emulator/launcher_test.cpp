// rarizoz-emulator end to end: the image command, and commands run on the
// emulated bus in a child process.
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace rarizoz::emulator {
namespace {

using test::runProcess;

const std::string kLauncher = RARIZOZ_EMULATOR_BINARY;
const std::string kProbe = EMULATOR_PROBE_BINARY;

class EmulatorLauncher : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string writeSampleImage(const std::string& name, ChipType type = ChipType::FT232R,
                                 const ChipIdentity& identity = test::sampleIdentity()) {
        test::writeFile(dir_ / name, buildImage(type, identity));
        return path(name);
    }

    test::TempDir dir_;
};

TEST_F(EmulatorLauncher, ImageWritesTheImageBuildImageMakes) {
    const auto result = runProcess({kLauncher, "image", "FT2232H", "1209", "0x0001", "VIR Labs",
                                    "Rarizoz Test Adapter", "RZ000001", path("out.img")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::readFile(dir_ / "out.img"),
              buildImage(ChipType::FT2232H, test::sampleIdentity()));
}

// A model with its part: the image fills that part, and the chip run from it
// is of that family.
TEST_F(EmulatorLauncher, ImageAndRunTakeTheModelWithItsPart) {
    const ChipModel model(ChipType::FT232H, EepromPart::C66);
    const auto image = runProcess({kLauncher, "image", "FT232H:93C66", "1209", "0001", "VIR Labs",
                                   "Rarizoz Test Adapter", "RZ000001", path("h.img")});
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(test::readFile(dir_ / "h.img"), buildImage(model, test::sampleIdentity()));

    const auto result =
        runProcess({kLauncher, "run", "--chip", "FT232H:93C66=" + path("h.img"), "--", "sh", "-c",
                    "cat /sys/bus/usb/devices/1-1/bcdDevice /sys/bus/usb/devices/1-1/speed "
                    "/sys/bus/usb/devices/1-1/serial"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "0900\n480\nRZ000001\n");
}

struct BadImageArguments {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadImageArguments& arguments, std::ostream* os) {
    *os << arguments.name;
}

class LauncherImageErrors : public EmulatorLauncher,
                            public ::testing::WithParamInterface<BadImageArguments> {};

TEST_P(LauncherImageErrors, ExitTwoWithAMessageAndNoFile) {
    std::vector<std::string> argv{kLauncher};
    for (const auto& arg : GetParam().args) {
        argv.push_back(arg == "FILE" ? path("out.img") : arg);
    }
    const auto result = runProcess(argv);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("rarizoz-emulator:"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.img"));
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, LauncherImageErrors,
    ::testing::Values(
        BadImageArguments{"UnknownType",
                          {"image", "FT4232", "1209", "0001", "M", "D", "S", "FILE"}},
        BadImageArguments{"UnknownPart",
                          {"image", "FT232H:93C86", "1209", "0001", "M", "D", "S", "FILE"}},
        BadImageArguments{"PartOfAChipWithItsOwnMemory",
                          {"image", "FT230X:93C66", "1209", "0001", "M", "D", "S", "FILE"}},
        BadImageArguments{"BadVid", {"image", "FT232R", "12G9", "0001", "M", "D", "S", "FILE"}},
        BadImageArguments{"PidTooWide",
                          {"image", "FT232R", "1209", "10000", "M", "D", "S", "FILE"}},
        BadImageArguments{"EmptyPid", {"image", "FT232R", "1209", "", "M", "D", "S", "FILE"}},
        BadImageArguments{"StringsTooLong",
                          {"image", "FT232R", "1209", "0001", std::string(30, 'm'),
                           std::string(19, 'd'), "S", "FILE"}},
        BadImageArguments{"MissingFile", {"image", "FT232R", "1209", "0001", "M", "D", "S"}},
        BadImageArguments{"NoCommand", {}},
        BadImageArguments{"UnknownCommand", {"imagine", "FT232R"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorLauncher, RunShowsTheChipsToTheCommandAndPassesItsExitStatus) {
    const auto image = writeSampleImage("a.img");
    const auto result =
        runProcess({kLauncher, "run", "--chip", "FT232R=" + image, "--", "sh", "-c",
                    "cat /sys/bus/usb/devices/1-1/idVendor /sys/bus/usb/devices/1-1/serial; "
                    "test -e /dev/bus/usb/001/002 && exit 7"});
    EXPECT_EQ(result.status, 7) << result.err;
    EXPECT_EQ(result.out, "1209\nRZ000001\n");
}

// The launcher's bus takes what its child writes to new_id: the chip at a
// maker's pair, without a driver at first, gets ftdi_sio and a serial port.
TEST_F(EmulatorLauncher, AChildsWriteToNewIdBindsItsChip) {
    const auto image = writeSampleImage("a.img");
    const std::string interface = "/sys/bus/usb/devices/1-1:1.0";
    const auto result = runProcess(
        {kLauncher, "run", "--chip", "FT232R=" + image, "--", "sh", "-c",
         "test -e " + interface +
             "/driver && echo bound at plug; "
             "echo 1209 0001 > /sys/bus/usb-serial/drivers/ftdi_sio/new_id; "
             // A guard against hanging; the bus binds it a moment after the write.
             "for i in $(seq 200); do test -e " +
             interface +
             "/driver && break; sleep 0.05; done; "
             "basename $(readlink " +
             interface + "/driver); ls " + interface +
             " | grep ttyUSB; "
             "test -c /dev/ttyUSB0 && echo node; cat /sys/bus/usb-serial/drivers/ftdi_sio/new_id"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ftdi_sio\nttyUSB0\nnode\n");
}

TEST_F(EmulatorLauncher, RunReportsACommandKilledByASignal) {
    const auto result = runProcess({kLauncher, "run", "--", "sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(result.status, 128 + SIGTERM);
}

TEST_F(EmulatorLauncher, ChildReadsAndWritesTheEepromAcrossProcesses) {
    const auto image = writeSampleImage("a.img", ChipType::FT2232H);
    const auto read = runProcess(
        {kLauncher, "run", "--chip", "FT2232H=" + image, "--", kProbe, "eeprom", "1209", "0001"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, test::hex(test::readFile(image)) + "\n");

    const auto write = runProcess({kLauncher, "run", "--chip", "FT2232H=" + image, "--", kProbe,
                                   "write-word", "1209", "0001", "0x10", "0xCAFE"});
    ASSERT_EQ(write.status, 0) << write.err;
    const auto after = test::readFile(image);
    EXPECT_EQ(after[0x20], 0xFE);
    EXPECT_EQ(after[0x21], 0xCA);
}

TEST_F(EmulatorLauncher, AWriteTheImageFileCannotTakeStallsAndFailsTheRun) {
    const auto image = writeSampleImage("a.img");
    // Root may write a file whatever its mode: a directory takes its place
    // once the chip is plugged. The command itself ends well.
    const auto result = runProcess({kLauncher, "run", "--chip", "FT232R=" + image, "--", "sh", "-c",
                                    "rm '" + image + "' && mkdir '" + image + "' && '" + kProbe +
                                        "' write-word 1209 0001 0x10 0xCAFE; echo probe $?"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "probe 3\n") << "the write fails at the transfer";
    EXPECT_NE(result.err.find("LIBUSB_ERROR_PIPE"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("rarizoz-emulator: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(image), std::string::npos) << result.err;
}

TEST_F(EmulatorLauncher, ControlFifoPlugsAndUnplugsAndIgnoresBadLines) {
    const auto fifo = path("control");
    auto second = test::sampleIdentity("TWO");
    second.productId = 0x0002;
    const auto image = writeSampleImage("second.img", ChipType::FT232BM, second);
    const auto result = runProcess({kLauncher, "run", "--control", fifo, "--", kProbe, "hotplug",
                                    fifo, "FT232BM=" + image, image});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "add 1209:0002\nbind\nunbind\nremove\n");
    EXPECT_NE(result.err.find("frobnicate"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(fifo)) << "the FIFO goes with the launcher";
}

TEST_F(EmulatorLauncher, TerminationIsPassedOnToTheCommand) {
    const auto ready = path("ready");
    const auto result = runProcess(
        {kLauncher, "run", "--", "sh", "-c",
         "trap 'exit 5' TERM; touch '" + ready + "'; while true; do sleep 0.05; done"},
        [&](int pid) {
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < guard) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::kill(pid, SIGTERM);
        });
    EXPECT_EQ(result.status, 5);
}

struct BadRun {
    const char* name;
    std::vector<std::string> args;
    int status;
};

void PrintTo(const BadRun& run, std::ostream* os) {
    *os << run.name;
}

class LauncherRunErrors : public EmulatorLauncher, public ::testing::WithParamInterface<BadRun> {};

TEST_P(LauncherRunErrors, ExitsWithItsStatusAndAMessage) {
    writeSampleImage("a.img");
    std::vector<std::string> argv{kLauncher};
    for (const auto& arg : GetParam().args) {
        std::string expanded = arg;
        if (const auto at = expanded.find("DIR"); at != std::string::npos) {
            expanded.replace(at, 3, dir_.path().string());
        }
        argv.push_back(expanded);
    }
    const auto result = runProcess(argv);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_NE(result.err.find("rarizoz-emulator:"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, LauncherRunErrors,
    ::testing::Values(
        BadRun{"NoSeparator", {"run", "--chip", "FT232R=DIR/a.img", "true"}, 2},
        BadRun{"NoCommand", {"run", "--"}, 2},
        BadRun{"BadChipSpec", {"run", "--chip", "FT232R", "--", "true"}, 2},
        BadRun{"UnknownChipType", {"run", "--chip", "FT999=DIR/a.img", "--", "true"}, 2},
        BadRun{
            "PartTheTypeCannotCarry", {"run", "--chip", "FT232R:93C46=DIR/a.img", "--", "true"}, 2},
        BadRun{"UnknownOption", {"run", "--chips", "FT232R=DIR/a.img", "--", "true"}, 2},
        BadRun{"MissingImage", {"run", "--chip", "FT232R=DIR/none.img", "--", "true"}, 2},
        BadRun{"SameImageTwice",
               {"run", "--chip", "FT232R=DIR/a.img", "--chip", "FT232R=DIR/a.img", "--", "true"},
               2},
        BadRun{"ControlPathTaken", {"run", "--control", "DIR/a.img", "--", "true"}, 1},
        BadRun{"CommandNotFound", {"run", "--", "DIR/no-such-command"}, 127}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

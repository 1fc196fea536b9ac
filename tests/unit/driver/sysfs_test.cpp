// Reading which driver holds a device's interfaces, and telling the driver a pair, on sysfs
// trees laid out as the kernel lays them out.
#include "driver/interface_drivers.hpp"
#include "driver/kernel_driver.hpp"
#include "driver/usb_device_files.hpp"
#include "tests/support/temp_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rarizoz::driver {
namespace {

namespace fs = std::filesystem;

// Builds a small sysfs tree in a temporary folder. The functions under test take the root as an
// argument, so they read this tree and not the machine's own.
class FakeSysfs : public testing::Test {
protected:
    fs::path sysfs() const { return dir_ / "sys"; }

    // A USB device with its interfaces under /sys/devices, linked from /sys/bus/usb/devices.
    fs::path device(const std::string& name) {
        const fs::path path = sysfs() / "devices/pci0000:00/usb1" / name;
        fs::create_directories(path);
        fs::create_directories(sysfs() / "bus/usb/devices");
        // Like the kernel's, the entry under bus/usb/devices is a link to the real folder. A
        // second call with the same name would throw here, so each test makes a device once.
        fs::create_symlink(path, sysfs() / "bus/usb/devices" / name);
        return path;
    }
    // An empty driver name leaves the interface without a driver link, which is how sysfs shows
    // one that no driver holds.
    fs::path interface(const fs::path& device, int number, const std::string& driver) {
        const fs::path path =
            device / (device.filename().string() + ":1." + std::to_string(number));
        fs::create_directories(path);
        // sysfs shows two hex digits. The fixed leading 0 keeps to that for numbers 0 to 9 only.
        std::ofstream(path / "bInterfaceNumber") << "0" << number << "\n";
        if (!driver.empty()) {
            fs::create_directories(sysfs() / "bus/usb/drivers" / driver);
            // The driver's name is not written in any file; it is the last part of this link's
            // target.
            fs::create_symlink(sysfs() / "bus/usb/drivers" / driver, path / "driver");
        }
        return path;
    }
    void usbSerialPort(const fs::path& interface, const std::string& tty) {
        // The usb-serial layout, for example 1-3:1.1/ttyUSB1/tty/ttyUSB1, with a port folder
        // between the interface and its tty.
        fs::create_directories(interface / tty / "tty" / tty);
    }

    test::TempDir dir_;
};

TEST_F(FakeSysfs, EachInterfaceWithItsDriverAndPortsInNumberOrder) {
    const fs::path chip = device("1-3");
    // Interface 1 is made before interface 0, so the order of creation cannot be what yields the
    // number order expected below.
    usbSerialPort(interface(chip, 1, "ftdi_sio"), "ttyUSB1");
    interface(chip, 0, "");
    fs::create_directories(chip / "power"); // not an interface
    const auto found = interfaceDrivers(sysfs(), "1-3");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].number, 0);
    EXPECT_EQ((*found)[0].driver, "");
    EXPECT_TRUE((*found)[0].ports.empty());
    EXPECT_EQ((*found)[1].number, 1);
    EXPECT_EQ((*found)[1].driver, "ftdi_sio");
    EXPECT_EQ((*found)[1].ports, std::vector<std::string>{"/dev/ttyUSB1"});
}

TEST_F(FakeSysfs, ATtyStraightUnderTheInterfaceCounts) {
    const fs::path modem = interface(device("2-1.4"), 0, "cdc_acm");
    // cdc_acm has no port folder in between: the tty folder stands directly in the interface's.
    // Both layouts have to end up as a /dev name.
    fs::create_directories(modem / "tty/ttyACM0");
    const auto found = interfaceDrivers(sysfs(), "2-1.4");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].driver, "cdc_acm");
    EXPECT_EQ((*found)[0].ports, std::vector<std::string>{"/dev/ttyACM0"});
}

TEST_F(FakeSysfs, NothingForADeviceThatIsGoneOrANameThatIsNone) {
    device("1-3");
    EXPECT_FALSE(interfaceDrivers(sysfs(), "1-4"));
    // Several of these would lead to a folder that exists: the empty name to the devices folder
    // itself, `..` to its parent, 1-3/.. through the link to usb1. They must be turned down by
    // their form, not by a failed lookup.
    for (const char* name : {"", "..", "1-3/..", "../devices", "1-3:1.0", "usb1/1-3"}) {
        EXPECT_FALSE(interfaceDrivers(sysfs(), name)) << name;
    }
    // A device without interfaces gives an empty list, which is not the same as nothing, the
    // answer for a device that is gone.
    const auto empty = interfaceDrivers(sysfs(), "1-3");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(FakeSysfs, AnInterfaceWithoutItsNumberIsLeftOut) {
    const fs::path chip = device("1-3");
    // Has an interface's name but no bInterfaceNumber, and the number is not to be taken from the
    // folder's name instead.
    fs::create_directories(chip / "1-3:1.0");
    std::ofstream(chip / "1-3:1.1" / "bInterfaceNumber") << "zz\n";
    const auto found = interfaceDrivers(sysfs(), "1-3");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

// What a device that arrived shows: its pair, serial and product, each of its own file.
TEST_F(FakeSysfs, ADevicesPairSerialAndProduct) {
    const fs::path chip = device("1-3");
    // sysfs ends each value with a newline, which must not show up in the pair, serial or product.
    std::ofstream(chip / "idVendor") << "0403\n";
    std::ofstream(chip / "idProduct") << "6001\n";
    std::ofstream(chip / "serial") << "Q0000001\n";
    std::ofstream(chip / "product") << "Prüfadapter\n";
    const auto found = readUsbDeviceFiles(sysfs(), "1-3");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "1-3");
    EXPECT_EQ(found->pair, (UsbPair{0x0403, 0x6001}));
    EXPECT_EQ(found->serial, "Q0000001");
    EXPECT_EQ(found->product, "Prüfadapter");

    const fs::path bare = device("1-4");
    // g is no hex digit, so the value as a whole is refused, not cut down to 04. The device itself
    // is still found, with empty strings for the files it lacks.
    std::ofstream(bare / "idVendor") << "04g3\n";
    const auto without = readUsbDeviceFiles(sysfs(), "1-4");
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->pair) << "no number, no pair";
    EXPECT_EQ(without->serial, "");
    for (const char* name : {"1-5", "", "..", "1-3:1.0", "usb1", "1-3/..", "1-"}) {
        EXPECT_FALSE(readUsbDeviceFiles(sysfs(), name)) << name;
    }
}

TEST_F(FakeSysfs, EveryDeviceWithASerial) {
    for (const char* name : {"1-4", "1-2", "2-1.3"}) {
        std::ofstream(device(name) / "serial") << (std::string(name) == "1-2" ? "Z1\n" : "Q1\n");
    }
    // Has no serial file at all, which must neither stop the search nor count as a match.
    device("1-5");
    EXPECT_EQ(devicesWithSerial(sysfs(), "Q1"), (std::vector<std::string>{"1-4", "2-1.3"}));
    EXPECT_EQ(devicesWithSerial(sysfs(), "Z1"), std::vector<std::string>{"1-2"});
    // Q begins the serial Q1, but only a whole serial matches.
    EXPECT_TRUE(devicesWithSerial(sysfs(), "Q").empty());
}

TEST_F(FakeSysfs, ThePairGoesToTheDriversFileAsTheKernelTakesIt) {
    // The two files lie under different buses: new_id belongs to the usb-serial driver, remove_id
    // to the usb driver of the same name.
    const fs::path newId = driverIdPath(sysfs(), DriverIdFile::NewId);
    EXPECT_EQ(newId, sysfs() / "bus/usb-serial/drivers/ftdi_sio/new_id");
    EXPECT_EQ(driverIdPath(sysfs(), DriverIdFile::RemoveId),
              sysfs() / "bus/usb/drivers/ftdi_sio/remove_id");
    // Returns 0 or an errno value. The file must be opened without creating it, or a driver that
    // is not loaded would look as if it had taken the pair.
    EXPECT_EQ(writeDriverId(sysfs(), DriverIdFile::NewId, {0x1209, 0x00AB}), ENOENT)
        << "a driver that is not loaded has no file";
    EXPECT_FALSE(fs::exists(newId)) << "the file is never made";

    fs::create_directories(newId.parent_path());
    // Longer than what is written next, so any rest left behind would show. The whole file must
    // then read "1209 00ab": four lower-case hex digits each, with 0x00AB padded by zeros.
    std::ofstream(newId) << "something longer that was there before\n";
    EXPECT_EQ(writeDriverId(sysfs(), DriverIdFile::NewId, {0x1209, 0x00AB}), 0);
    std::ifstream in(newId);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1209 00ab\n");
}

TEST(NewIdAnswer, OnlyTheDriversOwnYesOrKnowingThePairBindsIt) {
    EXPECT_EQ(newIdAnswer(0), NewIdAnswer::Taken);
    EXPECT_EQ(newIdAnswer(EEXIST), NewIdAnswer::KnownAlready);
    EXPECT_EQ(newIdAnswer(ENOENT), NewIdAnswer::NotLoaded);
    // ENODEV stays with Refused: ENOENT alone, the missing file, means that the driver is not
    // loaded.
    for (const int error : {EINVAL, EACCES, EPERM, EISDIR, ENODEV, EIO}) {
        EXPECT_EQ(newIdAnswer(error), NewIdAnswer::Refused) << error;
    }
}

// modprobe is found through PATH; here it is a script that ends as the case says.
struct ModprobeCase {
    const char* name;
    const char* script; // nullptr: no modprobe on the PATH
    ProgramRun::Outcome outcome;
    // Its meaning follows the outcome: the exit status for Exited, the signal's number for Killed,
    // an errno value for NotStarted.
    int value;
};

void PrintTo(const ModprobeCase& c, std::ostream* os) {
    *os << c.name;
}

class Modprobe : public testing::TestWithParam<ModprobeCase> {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Copied, because the pointer from getenv may no longer be valid once setenv has changed
        // the variable.
        savedPath_ = path != nullptr ? path : "";
    }
    // Runs after a failed assertion too, so the later tests of this process get their PATH back.
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    std::string savedPath_;
    test::TempDir dir_;
};

TEST_P(Modprobe, RunsItWithTheDriversNameAndTellsHowItEnded) {
    const ModprobeCase& c = GetParam();
    const fs::path called = dir_ / "called";
    if (c.script != nullptr) {
        const fs::path modprobe = dir_ / "modprobe";
        // The script notes its arguments and then ends as the case says. It needs nothing from the
        // replaced PATH: /bin/sh is given in full, and echo, exit and kill are built into the
        // shell.
        std::ofstream(modprobe) << "#!/bin/sh\necho \"$@\" > '" << called.string() << "'\n"
                                << c.script << "\n";
        // The stream above is closed by now. A script without the execute permission could not be
        // started, nor could one still open for writing.
        fs::permissions(modprobe, fs::perms::owner_all);
    }
    ::setenv("PATH", dir_.path().c_str(), 1);
    const ProgramRun run = loadFtdiSio();
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(run.value, c.value);
    if (c.script != nullptr) {
        std::ifstream in(called);
        std::string arguments;
        std::getline(in, arguments);
        // The whole line is compared, so an extra option passed to modprobe would fail the test as
        // well.
        EXPECT_EQ(arguments, "ftdi_sio");
    }
}

// $$ is the shell's own process number, so the script dies of signal 9 and never reaches an exit
// status. With no script, the PATH holds only an empty folder and the start itself fails with
// ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Endings, Modprobe,
    testing::Values(ModprobeCase{"Loads", "exit 0", ProgramRun::Outcome::Exited, 0},
                    ModprobeCase{"Fails", "exit 1", ProgramRun::Outcome::Exited, 1},
                    ModprobeCase{"IsKilled", "kill -9 $$", ProgramRun::Outcome::Killed, 9},
                    ModprobeCase{"IsMissing", nullptr, ProgramRun::Outcome::NotStarted, ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::driver

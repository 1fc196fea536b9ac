// Shared helpers of the emulator's tests.
#pragma once

#include "tests/support/emulated_bus.hpp"
#include "tests/support/temp_files.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::emulator {

inline void PrintTo(ChipType type, std::ostream* os) {
    *os << chipTypeName(type);
}

inline void PrintTo(const ChipModel& model, std::ostream* os) {
    *os << modelName(model);
}

inline void PrintTo(const ChipIdentity& identity, std::ostream* os) {
    *os << std::hex << identity.vendorId << ":" << identity.productId << std::dec << " \""
        << identity.manufacturer << "\" \"" << identity.description << "\" \"" << identity.serial
        << "\"";
}

inline void PrintTo(const UsbId& id, std::ostream* os) {
    *os << std::hex << std::setfill('0') << std::setw(4) << id.vendorId << ":" << std::setw(4)
        << id.productId << std::dec << std::setfill(' ');
}

inline void PrintTo(const DriverIdWrite& write, std::ostream* os) {
    *os << driverIdFilePath(write.file) << " <- \"" << write.text << "\"";
}

} // namespace rarizoz::emulator

namespace rarizoz::emulator::test {

using rarizoz::test::filesIn;
using rarizoz::test::readFile;
using rarizoz::test::TempDir;
using rarizoz::test::writeFile;

using rarizoz::test::EmulatedBusTest;

struct ProcessResult {
    int status = -1; // exit status, 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs a program without the umockdev preload of this process, with stdout
// and stderr captured and standard input read from `input` (no terminal
// unless it names one). whileRunning, when given, runs with the child's pid
// before the wait.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::function<void(int pid)>& whileRunning = {},
                         const std::string& input = "/dev/null");

// Environment changes for a child: a variable set to a value, or taken away
// (nullopt). Every other variable of this process is passed on.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs a program in this process's environment with those changes, with
// stdout and stderr captured, as runProcess does.
ProcessResult runProcessWithEnv(const std::vector<std::string>& argv, const EnvChanges& changes,
                                const std::function<void(int pid)>& whileRunning = {},
                                const std::string& input = "/dev/null");

std::string hex(const std::vector<std::uint8_t>& bytes);

// A standard identity for the tests' chips, at a maker's own pair (1209:0001)
// that the kernel's ftdi_sio does not take.
ChipIdentity sampleIdentity(const std::string& serial = "RZ000001");
// The standard identity at the pair FTDI gives the type's family (0403:6001,
// 6010, 6011, 6014 or 6015), which ftdi_sio takes.
ChipIdentity ftdiPairIdentity(ChipType type, const std::string& serial = "RZ000001");

// The sysfs path of the chip's interface: "/sys/devices/usb1/1-2/1-2:1.0".
std::string interfaceSysfsPath(const Chip& chip, int interface);

// Writes text to one of the kernel driver's files as a program does that is
// given the testbed's root: <root>/sys/bus/..., opened, written, closed.
void writeDriverFile(const Bus& bus, DriverIdFile file, const std::string& text);

// Every chip type with every EEPROM part it can carry.
std::vector<ChipModel> allModels();

// Chips at the release numbers of newer families, which no type models: two channels and four
// at FT4232HA's 0x3600, one at FT232HP's 0x3300, on the three EEPROM parts.
std::vector<ChipModel> newerFamilyModels();

// What each model's EEPROM is, as the emulated chip reads it, and the size
// libftdi1 takes it for.
struct ModelFacts {
    ChipModel model;
    std::size_t imageSize;   // the part's bytes
    std::size_t configSize;  // the bytes the chip configures itself from
    std::size_t checksumAt;  // byte offset of the checksum word
    std::size_t skippedFrom; // words the checksum leaves out: [from, to)
    std::size_t skippedTo;
    std::size_t stringCapacity; // UTF-16 units of manufacturer + description + serial
    // The image size ftdi_read_eeprom settles on, and so where its decoder
    // looks for the checksum: where it differs from configSize, libftdi1 and
    // the chip disagree.
    std::size_t libftdiSize;
};

inline void PrintTo(const ModelFacts& facts, std::ostream* os) {
    *os << modelName(facts.model);
}

// One row per model, in the order of allModels().
const std::vector<ModelFacts>& modelFacts();

// The model as a test name: "FT232H_93C66", or "FT232R" for a usual model.
std::string testName(const ChipModel& model);

} // namespace rarizoz::emulator::test

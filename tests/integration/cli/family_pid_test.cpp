// --reset --family-pid and --show's family line on every family the tool writes, as
// emulated, under rarizoz-emulator.
#include "cli/command_line.hpp"
#include "tests/integration/cli/launcher_fixture.hpp"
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

// "0403:6010", as the commands print a pair.
std::string pairText(std::uint16_t productId) {
    char text[16];
    std::snprintf(text, sizeof text, "0403:%04X", productId);
    return text;
}

// The closing line of --reset --family-pid: the window's, naming the pair written.
std::string familyDoneText(std::uint16_t productId) {
    return "VID/PID in " + pairText(productId) + " geändert!\n" +
           kDoneText.substr(kDoneText.find('\n') + 1);
}

struct FamilyPidCase {
    ChipType type;
    const char* serial; // the one the command names: the last channel's
    const char* family; // as the commands name it
    std::uint16_t productId;
};

void PrintTo(const FamilyPidCase& c, std::ostream* os) {
    *os << chipTypeName(c.type);
}

// Every family this tool writes, as emulated: the pair FTDI gives it.
const FamilyPidCase kFamilyPids[] = {
    {ChipType::FT232R, "FP000001", "FT232R", 0x6001},
    {ChipType::FT232BM, "FP000001", "FT232BM", 0x6001},
    {ChipType::FT2232C, "FP000001B", "FT2232C", 0x6010},
    {ChipType::FT2232H, "FP000001B", "FT2232H", 0x6010},
    {ChipType::FT4232H, "FP000001D", "FT4232H", 0x6011},
    {ChipType::FT232H, "FP000001", "FT232H", 0x6014},
    {ChipType::FT230X, "FP000001", "FT-X", 0x6015},
};

class FamilyPidTest : public CommandLineTest,
                      public ::testing::WithParamInterface<FamilyPidCase> {};

TEST_P(FamilyPidTest, ResetWritesTheFamilysPairAndNothingElse) {
    const FamilyPidCase& c = GetParam();
    const ServedChip served = chip("FP000001", c.type);
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--reset", c.serial, "--family-pid", "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;

    const std::vector<std::filesystem::path> files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    // After the lines that name the chip (naming_test.cpp).
    EXPECT_NE(namingLines(result.out), "") << result.out;
    EXPECT_EQ(afterNaming(result.out),
              "Sicherung: " + files[0].string() + "\n" + familyDoneText(c.productId));
    // The backup is the image as read, from word 0; whatever the chip's
    // memory holds beyond it (an FT-X's) stays as it was.
    const Bytes backup = readFile(files[0]);
    const Bytes after = readFile(served.image);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_LE(backup.size(), before.size());
    EXPECT_TRUE(std::equal(backup.begin(), backup.end(), before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(backup.size()), after.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(backup.size())));
    // Of the image, only the IDs and the checksum (its last word) differ.
    for (std::size_t i = 0; i < backup.size(); ++i) {
        if ((i < 2 || i > 5) && i + 2 < backup.size()) {
            EXPECT_EQ(after[i], backup[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6),
              (Bytes{0x03, 0x04, static_cast<std::uint8_t>(c.productId & 0xFF),
                     static_cast<std::uint8_t>(c.productId >> 8)}));

    // libftdi1's decoder takes the image, and the chip enumerates with the pair.
    Bus bus;
    const Chip& again = bus.plug(ChipModel(c.type), served.image);
    const test::LibftdiView view = test::readWithLibftdi(again.busNumber(), again.deviceAddress());
    EXPECT_EQ(view.decoded, 0);
    EXPECT_EQ(view.vendorId, 0x0403);
    EXPECT_EQ(view.productId, c.productId);
    EXPECT_EQ(view.serial, "FP000001");
    EXPECT_EQ(again.identity().vendorId, 0x0403);
    EXPECT_EQ(again.identity().productId, c.productId);
}

TEST_P(FamilyPidTest, ShowNamesTheFamilyAndItsPairBelowTheIds) {
    const FamilyPidCase& c = GetParam();
    const ServedChip served = chip("FP000001", c.type, 0x1209, 0x7001);
    const ProcessResult result = run({served}, {"--show", c.serial});
    EXPECT_EQ(result.status, 0) << result.err;
    // The channels' drivers follow (bind_test.cpp).
    const std::string ids = "Vendor ID: 1209\nProduct ID: 7001\nFamilie: " + std::string(c.family) +
                            ", FTDI Standard " + pairText(c.productId) + "\nKanal A: ";
    EXPECT_EQ(result.out.substr(0, ids.size()), ids) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyPidTest, ::testing::ValuesIn(kFamilyPids),
                         [](const auto& info) {
                             return std::string(chipTypeName(info.param.type));
                         });

struct ExactPairCase {
    const char* name;
    ChipType type;
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* serial;
    bool yes;
    std::uint16_t written; // the PID afterwards; 0: left alone as "already default"
};

void PrintTo(const ExactPairCase& c, std::ostream* os) {
    *os << c.name;
}

class FamilyPidExactPairTest : public CommandLineTest,
                               public ::testing::WithParamInterface<ExactPairCase> {};

// Only the family's own pair counts as default: FTDI's vendor ID or PID 6001
// alone, which plain --reset takes as default, is changed.
TEST_P(FamilyPidExactPairTest, OnlyTheFamilysPairIsLeftAlone) {
    const ExactPairCase& c = GetParam();
    const ServedChip served = chip("FP000001", c.type, c.vendorId, c.productId);
    const Bytes before = readFile(served.image);
    std::vector<std::string> args{"--reset", c.serial, "--family-pid"};
    if (c.yes) {
        args.push_back("--yes");
    }
    const ProcessResult result = run({served}, args);
    EXPECT_EQ(result.status, 0) << result.err;
    if (c.written == 0) {
        EXPECT_EQ(result.out, "Die VID/PID ist bereits FTDI Standard für FT2232H: 0403:6010\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(served.image), before);
        EXPECT_TRUE(backupFiles().empty());
        return;
    }
    const Bytes after = readFile(served.image);
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6),
              (Bytes{0x03, 0x04, static_cast<std::uint8_t>(c.written & 0xFF),
                     static_cast<std::uint8_t>(c.written >> 8)}));
    EXPECT_EQ(backupFiles().size(), 1u);
    EXPECT_NE(result.out.find(familyDoneText(c.written)), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FamilyPidExactPairTest,
    ::testing::Values(ExactPairCase{"Ft2232hAtFtdisVidAnd6001", ChipType::FT2232H, 0x0403, 0x6001,
                                    "FP000001A", true, 0x6010},
                      ExactPairCase{"Ft232hAtAMakersVidAnd6001", ChipType::FT232H, 0x1209, 0x6001,
                                    "FP000001", true, 0x6014},
                      ExactPairCase{"Ft232rAtFtdisVidAndAnotherPid", ChipType::FT232R, 0x0403,
                                    0x1234, "FP000001", true, 0x6001},
                      ExactPairCase{"Ft2232hAtItsOwnPair", ChipType::FT2232H, 0x0403, 0x6010,
                                    "FP000001B", true, 0},
                      // Nothing to write, so nothing to ask: no terminal is needed.
                      ExactPairCase{"Ft2232hAtItsOwnPairWithoutTerminal", ChipType::FT2232H, 0x0403,
                                    0x6010, "FP000001A", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

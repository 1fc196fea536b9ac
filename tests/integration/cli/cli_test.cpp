// The commands of the real binary against emulated chips: what they print,
// what they leave in the EEPROM and in the backup folder, and their exit
// statuses.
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

TEST_F(CommandLineTest, ListPrintsTheRowsOfTheWindow) {
    const ProcessResult result =
        run({chip("MU000001"), chip("MU2232", ChipType::FT2232H)}, {"--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Gerät 1\tMU000001\tRarizoz Test Adapter\t1-1\n"
                          "Gerät 2\tMU2232A\tRarizoz Test Adapter A\t1-2\n"
                          "Gerät 3\tMU2232B\tRarizoz Test Adapter B\t1-2\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CommandLineTest, ListOfAnEmptyBusPrintsNothing) {
    const ProcessResult result = run({}, {"--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST_F(CommandLineTest, ShowPrintsVidAndPidAsFourUpperCaseHexDigits) {
    const ServedChip served = chip("MU000001", ChipType::FT232BM, 0xABCD, 0x00EF);
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--show", "MU000001"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string shown = "Vendor ID: ABCD\nProduct ID: 00EF\n"
                              "Familie: FT232BM, FTDI Standard 0403:6001\n"
                              "Kanal A: kein Treiber\n"
                              "Keine Regel von rarizoz für abcd:00ef\n";
    ASSERT_EQ(result.out.substr(0, shown.size()), shown) << result.out;
    // Then one line on the pair and this machine's kernel, which the test does not choose
    // here (show_kernel_test.cpp does).
    const std::string kernel = result.out.substr(shown.size());
    ASSERT_EQ(std::count(kernel.begin(), kernel.end(), '\n'), 1) << kernel;
    EXPECT_EQ(kernel.back(), '\n');
    EXPECT_NE(kernel.find("ftdi_sio"), std::string::npos) << kernel;
    EXPECT_EQ(readFile(served.image), before);
}

TEST_F(CommandLineTest, ResetWritesOnlyTheIdsAndKeepsTheImageBefore) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--reset", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;
    expectOnlyIdsAndChecksumChanged(before, readFile(served.image));

    const std::vector<std::filesystem::path> files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile(files[0]), before);
    EXPECT_EQ(files[0].filename().string().rfind("MU000001-FT232R-", 0), 0u) << files[0];
    EXPECT_EQ(files[0].extension(), ".bin");
    EXPECT_EQ(std::filesystem::status(files[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(namingLines(result.out).rfind("Chip: Seriennummer MU000001, ", 0), 0u) << result.out;
    EXPECT_EQ(afterNaming(result.out), "Sicherung: " + files[0].string() + "\n" + kDoneText);
}

TEST_F(CommandLineTest, RestoreOfTheBackupGivesBackTheImageByteForByte) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    ASSERT_EQ(run({served}, {"--reset", "MU000001", "--yes"}).status, 0);
    const std::filesystem::path saved = backupFiles().at(0);

    const ProcessResult result =
        run({served}, {"--restore", saved.string(), "--serial", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(served.image), before);
    // The image the restore replaced is kept too.
    ASSERT_EQ(backupFiles().size(), 2u);
    EXPECT_NE(result.out.find("zurückgeschrieben und Wort für Wort verglichen"), std::string::npos)
        << result.out;
}

TEST_F(CommandLineTest, ResetOfOneChannelOfATwoChannelChipAndItsRestore) {
    const ServedChip served = chip("MU2232", ChipType::FT2232H);
    const Bytes before = readFile(served.image);
    const ProcessResult reset = run({served}, {"--reset", "MU2232B", "--yes"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    expectOnlyIdsAndChecksumChanged(before, readFile(served.image));
    const std::vector<std::filesystem::path> files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("MU2232B-FT2232H-", 0), 0u) << files[0];
    EXPECT_EQ(readFile(files[0]), before);

    // Both channels reach the one EEPROM: either serial takes the backup.
    const ProcessResult restore =
        run({served}, {"--restore", files[0].string(), "--serial", "MU2232A", "--yes"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(readFile(served.image), before);
}

struct RefusedFileCase {
    const char* name;
    Bytes (*contents)(const Bytes& own, const Bytes& other);
    const char* reason; // after "MU000001: " on standard error
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedRestoreTest : public CommandLineTest,
                           public ::testing::WithParamInterface<RefusedFileCase> {};

TEST_P(RefusedRestoreTest, WritesNothing) {
    const ServedChip served = chip("MU000001");
    const ServedChip other = chip("MU000002");
    const Bytes before = readFile(served.image);
    const auto file = dir_ / "restore.bin";
    writeFile(file, GetParam().contents(before, readFile(other.image)));

    const ProcessResult result =
        run({served, other}, {"--restore", file.string(), "--serial", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 1);
    std::string reason = GetParam().reason;
    reason.replace(reason.find("FILE"), 4, file.string());
    EXPECT_EQ(result.err, "rarizoz: MU000001: " + reason + "; nichts geschrieben.\n");
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedRestoreTest,
    ::testing::Values(RefusedFileCase{"OneByteShort",
                                      [](const Bytes& own, const Bytes&) {
                                          return Bytes(own.begin(), own.end() - 1);
                                      },
                                      "FILE hat 127 Bytes, nicht die Größe des EEPROM"},
                      RefusedFileCase{"TwiceTheSize",
                                      [](const Bytes& own, const Bytes&) {
                                          Bytes twice = own;
                                          twice.insert(twice.end(), own.begin(), own.end());
                                          return twice;
                                      },
                                      "FILE hat 256 Bytes, nicht die Größe des EEPROM"},
                      RefusedFileCase{"BadChecksum",
                                      [](const Bytes& own, const Bytes&) {
                                          Bytes bad = own;
                                          bad[0x40] ^= 0x01;
                                          return bad;
                                      },
                                      "die Prüfsumme von FILE stimmt nicht"},
                      RefusedFileCase{"AnotherChipsSerial",
                                      [](const Bytes&, const Bytes& other) { return other; },
                                      "FILE ist das EEPROM eines anderen Chips"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, RestoreOfAFileThatCannotBeReadOpensNoChip) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    const auto missing = dir_ / "missing.bin";
    const ProcessResult result =
        run({served}, {"--restore", missing.string(), "--serial", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("rarizoz: " + missing.string() + ": ", 0), 0u) << result.err;
    EXPECT_EQ(readFile(served.image), before);
}

struct NotAnImageCase {
    const char* name;
    // Makes the path in the folder; what standard error says after "PATH: ".
    std::string (*make)(const std::filesystem::path& path);
};

void PrintTo(const NotAnImageCase& c, std::ostream* os) {
    *os << c.name;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args; // FILE stands for the path
};

class NotAnImageTest
    : public CommandLineTest,
      public ::testing::WithParamInterface<std::tuple<NotAnImageCase, CommandCase>> {};

// Refused at once, before any chip is opened or any question asked; a FIFO without a
// writer must not hold the command up.
TEST_P(NotAnImageTest, IsRefusedBeforeAnyChipIsOpened) {
    const auto& [file, command] = GetParam();
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    const auto path = dir_ / "image";
    const std::string reason = file.make(path);
    std::vector<std::string> args = command.args;
    std::replace(args.begin(), args.end(), std::string("FILE"), path.string());
    const ProcessResult result = run({served}, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "rarizoz: " + path.string() + ": " + reason + "; nichts geschrieben.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotAnImageTest,
    ::testing::Combine(::testing::Values(NotAnImageCase{"Missing",
                                                        [](const std::filesystem::path&) {
                                                            return std::string(
                                                                "No such file or directory");
                                                        }},
                                         NotAnImageCase{"Directory",
                                                        [](const std::filesystem::path& path) {
                                                            std::filesystem::create_directory(path);
                                                            return std::string(
                                                                "ein Ordner, keine Datei");
                                                        }},
                                         NotAnImageCase{"Fifo",
                                                        [](const std::filesystem::path& path) {
                                                            EXPECT_EQ(::mkfifo(path.c_str(), 0600),
                                                                      0);
                                                            return std::string(
                                                                "eine FIFO, keine Datei");
                                                        }},
                                         NotAnImageCase{"TenGigabytes",
                                                        [](const std::filesystem::path& path) {
                                                            writeFile(path, {});
                                                            std::filesystem::resize_file(
                                                                path, 10'000'000'000);
                                                            return std::string(
                                                                "10000000000 Bytes, größer als "
                                                                "jedes EEPROM");
                                                        }}),
                       ::testing::Values(CommandCase{"Restore",
                                                     {"--restore", "FILE", "--serial", "MU000001"}},
                                         CommandCase{"Rescue", {"--rescue", "FILE"}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(CommandLineTest, ABackupFolderThatCannotBeMadeStopsTheReset) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    // A plain file where the folder must go: no rights make that writable.
    writeFile(stateHome(), {0x00});
    const ProcessResult result = run({served}, {"--reset", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.err,
        "rarizoz: Keine Sicherung des EEPROM möglich: " + stateHome().string() +
            ": Not a directory\n"
            "rarizoz: Ohne Sicherung schreibt rarizoz nur mit --no-backup; nichts geändert.\n");
    // The chip is named before the write, and nothing follows.
    EXPECT_NE(namingLines(result.out), "") << result.out;
    EXPECT_EQ(afterNaming(result.out), "");
    EXPECT_EQ(readFile(served.image), before);
}

TEST_F(CommandLineTest, NoBackupWritesWithoutOne) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    writeFile(stateHome(), {0x00});
    const ProcessResult result = run({served}, {"--reset", "MU000001", "--yes", "--no-backup"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "rarizoz: Keine Sicherung des EEPROM möglich: " + stateHome().string() +
                              ": Not a directory\n");
    EXPECT_NE(namingLines(result.out), "") << result.out;
    EXPECT_EQ(afterNaming(result.out), kDoneText);
    expectOnlyIdsAndChecksumChanged(before, readFile(served.image));
}

struct DefaultCase {
    const char* name;
    std::uint16_t vendorId;
    std::uint16_t productId;
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class AlreadyDefaultTest : public CommandLineTest,
                           public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(AlreadyDefaultTest, ResetSaysSoAndWritesNothing) {
    const ServedChip served =
        chip("MU000001", ChipType::FT232R, GetParam().vendorId, GetParam().productId);
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--reset", "MU000001", "--yes"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Die VID/PID ist bereits FTDI Standard...\n");
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(EitherId, AlreadyDefaultTest,
                         ::testing::Values(DefaultCase{"Both", 0x0403, 0x6001},
                                           DefaultCase{"VendorOnly", 0x0403, 0x1234},
                                           DefaultCase{"ProductOnly", 0x1209, 0x6001}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err; // all of standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureStatusTest : public CommandLineTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureStatusTest, SaysWhatFailedAndEndsWithItsStatus) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, GetParam().args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(served.image), before);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FailureStatusTest,
    ::testing::Values(
        FailureCase{"ShowOfAnAbsentChip",
                    {"--show", "NOPE"},
                    1,
                    "rarizoz: NOPE: Open_USB_Device_By_Serial_Number - Device not found...\n"},
        FailureCase{"ResetOfAnAbsentChip",
                    {"--reset", "NOPE", "--yes"},
                    1,
                    "rarizoz: NOPE: Open_USB_Device_By_Serial_Number - Device not found...\n"},
        // The family is read before anything is asked: an absent chip is
        // said at once, with or without a terminal.
        FailureCase{"ResetFamilyPidOfAnAbsentChip",
                    {"--reset", "NOPE", "--family-pid", "--yes"},
                    1,
                    "rarizoz: NOPE: Open_USB_Device_By_Serial_Number - Device not found...\n"},
        FailureCase{"ResetFamilyPidOfAnAbsentChipWithoutTerminal",
                    {"--reset", "NOPE", "--family-pid"},
                    1,
                    "rarizoz: NOPE: Open_USB_Device_By_Serial_Number - Device not found...\n"},
        FailureCase{"UnknownOption",
                    {"--list", "--bogus"},
                    2,
                    "rarizoz: Unbekannte Option: --bogus\nrarizoz: Hilfe: rarizoz --help\n"},
        FailureCase{"TwoCommands",
                    {"--list", "--show", "MU000001"},
                    2,
                    "rarizoz: Nur ein Befehl auf einmal: --list, --show, --reset, --restore, "
                    "--rescue, --bind oder --unbind.\nrarizoz: Hilfe: rarizoz --help\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

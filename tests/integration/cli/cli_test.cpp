// The commands of the real binary against emulated chips: what they print,
// what they leave in the EEPROM and in the backup folder, and their exit
// statuses.
#include "cli/command_line.hpp"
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

using test::ProcessResult;
using test::readFile;
using test::runProcess;
using test::sampleIdentity;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

const std::string kRarizoz = RARIZOZ_BINARY;
const std::string kLauncher = RARIZOZ_EMULATOR_BINARY;

struct ServedChip {
    ChipType type;
    std::filesystem::path image;
};

class CommandLineTest : public ::testing::Test {
protected:
    // A chip of that type with a maker's VID/PID, served from a file of its own.
    ServedChip chip(const std::string& serial, ChipType type = ChipType::FT232R,
                    std::uint16_t vendorId = 0x1209, std::uint16_t productId = 0x0001) {
        ChipIdentity identity = sampleIdentity(serial);
        identity.vendorId = vendorId;
        identity.productId = productId;
        const auto file = dir_ / (serial + ".img");
        writeFile(file, buildImage(type, identity));
        return {type, file};
    }

    std::filesystem::path stateHome() const { return dir_ / "state"; }
    std::filesystem::path backups() const { return stateHome() / "rarizoz" / "backups"; }

    // rarizoz with these arguments on a bus with these chips, its backups under
    // the test's own state folder, standard input from `input`.
    ProcessResult run(const std::vector<ServedChip>& chips, const std::vector<std::string>& args,
                      const std::string& input = "/dev/null") {
        std::vector<std::string> argv{"/usr/bin/env", "XDG_STATE_HOME=" + stateHome().string(),
                                      kLauncher, "run"};
        for (const ServedChip& c : chips) {
            argv.push_back("--chip");
            argv.push_back(std::string(chipTypeName(c.type)) + "=" + c.image.string());
        }
        argv.push_back("--");
        argv.push_back(kRarizoz);
        argv.insert(argv.end(), args.begin(), args.end());
        return runProcess(argv, {}, input);
    }

    std::vector<std::filesystem::path> backupFiles() const { return test::filesIn(backups()); }

    test::TempDir dir_;
};

// The image after a VID/PID change equals the one before except in bytes 2-5
// (VID and PID) and the last word (the checksum).
void expectOnlyIdsAndChecksumChanged(const Bytes& before, const Bytes& after) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool mayChange = (i >= 2 && i <= 5) || i + 2 >= before.size();
        if (!mayChange) {
            EXPECT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[2], 0x03);
    EXPECT_EQ(after[3], 0x04);
    EXPECT_EQ(after[4], 0x01);
    EXPECT_EQ(after[5], 0x60);
}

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

const std::string kDoneText =
    "VID/PID geändert!\n"
    "Die Änderung wird erst nach erneuten anschliessen des Gerätes sichtbar.\n"
    "Ab jetzt benötigen sie unter Windows den original FTDI Treiber.\n";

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
    EXPECT_EQ(result.out, "Sicherung: " + files[0].string() + "\n" + kDoneText);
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
    EXPECT_EQ(result.out, "");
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
    EXPECT_EQ(result.out, kDoneText);
    expectOnlyIdsAndChecksumChanged(before, readFile(served.image));
}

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
    EXPECT_EQ(result.out, "Sicherung: " + files[0].string() + "\n" + familyDoneText(c.productId));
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

struct UnaskedCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UnaskedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnaskedWriteTest : public CommandLineTest,
                         public ::testing::WithParamInterface<UnaskedCase> {};

TEST_P(UnaskedWriteTest, WithoutTerminalAndWithoutYesRefusesAndWritesNothing) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "FILE") {
            arg = served.image.string();
        }
    }
    const ProcessResult result = run({served}, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "rarizoz: Ohne Terminal schreibt rarizoz nur mit --yes; nichts geändert.\n");
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnaskedWriteTest,
    ::testing::Values(UnaskedCase{"Reset", {"--reset", "MU000001"}},
                      UnaskedCase{"ResetFamilyPid", {"--reset", "MU000001", "--family-pid"}},
                      UnaskedCase{"Restore", {"--restore", "FILE", "--serial", "MU000001"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo terminal whose far end the test types into.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo terminal");
        }
        path_ = ::ptsname(master_);
        // Held open, so that what is typed waits for the reader.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        ::close(slave_);
        ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(const std::string& text) {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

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

TEST_P(TerminalAnswerTest, OnlyJaWrites) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    Terminal terminal;
    terminal.type(GetParam().typed);
    const ProcessResult result = run({served}, {"--reset", "MU000001"}, terminal.path());
    // The question is the window's confirmation.
    EXPECT_NE(result.err.find("Wollen sie das wirklich tun? [j/N] "), std::string::npos)
        << result.err;
    if (GetParam().written) {
        EXPECT_EQ(result.status, 0) << result.err;
        expectOnlyIdsAndChecksumChanged(before, readFile(served.image));
        EXPECT_EQ(backupFiles().size(), 1u);
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("rarizoz: Nichts geändert.\n"), std::string::npos) << result.err;
        EXPECT_EQ(readFile(served.image), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswerTest,
                         ::testing::Values(AnswerCase{"J", "j\n", true},
                                           AnswerCase{"Ja", " Ja\n", true},
                                           AnswerCase{"N", "n\n", false},
                                           AnswerCase{"Empty", "\n", false},
                                           AnswerCase{"Yes", "yes\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

class FamilyPidAnswerTest : public CommandLineTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FamilyPidAnswerTest, TheQuestionNamesThePair) {
    const ServedChip served = chip("MU2232", ChipType::FT2232H);
    const Bytes before = readFile(served.image);
    Terminal terminal;
    terminal.type(GetParam().typed);
    const ProcessResult result =
        run({served}, {"--reset", "MU2232B", "--family-pid"}, terminal.path());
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

TEST_F(CommandLineTest, HelpAndVersionNeedNoBus) {
    const ProcessResult help = runProcess({kRarizoz, "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, cli::helpText().toStdString());
    const ProcessResult version = runProcess({kRarizoz, "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("rarizoz (VIR/UVE Rarizoz) ", 0), 0u) << version.out;
}

// This process's environment without the umockdev preload and without anything that names
// a display or a Qt platform, with `more` on top.
test::EnvChanges withoutDisplay(const test::EnvChanges& more = {}) {
    test::EnvChanges changes;
    for (const char* name : {"LD_PRELOAD", "UMOCKDEV_DIR", "DISPLAY", "WAYLAND_DISPLAY",
                             "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        changes.emplace_back(name, std::nullopt);
    }
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
}

// Whether the process has loaded the library: its code is mapped executable (a plugin's
// metadata is only read, never executed).
bool hasLoaded(int pid, const std::string& library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(" r-xp ") != std::string::npos && line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Whether the process has ended (and waits to be reaped).
bool hasEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || text.compare(end, 3, ") Z") == 0;
}

// Runs the window with that environment until Qt has loaded the offscreen platform's plugin,
// then ends it.
ProcessResult runUntilOffscreen(const std::vector<std::string>& argv, const test::EnvChanges& env,
                                bool& offscreen) {
    return test::runProcessWithEnv(argv, env, [&offscreen](int pid) {
        // A guard against hanging, not a time the start must keep.
        for (int polls = 0; polls < 2000 && !offscreen && !hasEnded(pid); ++polls) {
            offscreen = hasLoaded(pid, "libqoffscreen.so");
            if (!offscreen) {
                ::usleep(10000);
            }
        }
        ::kill(pid, SIGTERM);
    });
}

TEST_F(CommandLineTest, QtsOwnOptionsReachQt) {
    // With no display at all the window comes up all the same on the platform -platform
    // names: Qt loads that one's plugin. The program is ended once it has.
    bool offscreen = false;
    const ProcessResult result =
        runUntilOffscreen({kRarizoz, "-platform", "offscreen"}, withoutDisplay(), offscreen);
    EXPECT_TRUE(offscreen) << result.err;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(result.err.find("Kein Fenster"), std::string::npos) << result.err;
}

// What the process has written to its standard error so far (a file, for runProcessWithEnv).
std::string errorSoFar(int pid) {
    std::ifstream err("/proc/" + std::to_string(pid) + "/fd/2");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
}

// Qt decides which platform starts: the first of a list that is not installed gives way to
// the next. What Qt says while it starts still reaches standard error once the application
// object is made; the program is ended when it has.
TEST_F(CommandLineTest, QtTriesTheNextPlatformAndItsMessagesStay) {
    bool offscreen = false;
    const ProcessResult result = test::runProcessWithEnv(
        {kRarizoz, "-style", "no-such-style"},
        withoutDisplay({{"QT_QPA_PLATFORM", "no-such-platform;offscreen"}}), [&](int pid) {
            // A guard against hanging, not a time the start must keep.
            for (int polls = 0; polls < 2000 && !hasEnded(pid); ++polls) {
                offscreen = offscreen || hasLoaded(pid, "libqoffscreen.so");
                if (offscreen && errorSoFar(pid).find("no-such-style") != std::string::npos) {
                    break;
                }
                ::usleep(10000);
            }
            ::kill(pid, SIGTERM);
        });
    EXPECT_TRUE(offscreen) << result.err;
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_NE(result.err.find("Could not find the Qt platform plugin \"no-such-platform\""),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("no-such-style"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Kein Fenster"), std::string::npos) << result.err;
}

struct NoWindowCase {
    const char* name;
    test::EnvChanges env;
    std::vector<std::string> args;
    const char* reason; // DIR: the test's folder
};

void PrintTo(const NoWindowCase& c, std::ostream* os) {
    *os << c.name;
}

class NoWindowTest : public CommandLineTest, public ::testing::WithParamInterface<NoWindowCase> {};

// Where Qt would find no platform to start (and abort), the program says so in one line and
// ends with 1 before it makes the window's application object.
TEST_P(NoWindowTest, SaysWhyInOneLineAndEndsWith1) {
    const auto withDir = [this](std::string text) {
        for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR")) {
            text.replace(at, 3, dir_.path().string());
        }
        return text;
    };
    test::EnvChanges env;
    for (const auto& [name, value] : GetParam().env) {
        env.emplace_back(name, value ? std::optional(withDir(*value)) : std::nullopt);
    }
    std::vector<std::string> argv{kRarizoz};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const ProcessResult result = test::runProcessWithEnv(argv, withoutDisplay(env));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err,
              "rarizoz: Kein Fenster möglich: " + withDir(GetParam().reason) +
                  ". Ohne Bildschirm arbeiten die Befehle, die rarizoz --help nennt.\n");
    EXPECT_EQ(result.out, "");
}

// No X server listens at display 4242 of this machine.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoWindowTest,
    ::testing::Values(
        NoWindowCase{"NoDisplayAtAll", {}, {}, "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"},
        // "--" ends the options: with nothing after it, it is the window.
        NoWindowCase{"EndOfOptions", {}, {"--"}, "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"},
        NoWindowCase{"AnUnknownPlatform",
                     {},
                     {"-platform", "no-such-platform"},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"AnUnknownPlatformInTheEnvironment",
                     {{"QT_QPA_PLATFORM", "no-such-platform"}},
                     {},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"TheArgumentBeatsTheEnvironment",
                     {{"QT_QPA_PLATFORM", "offscreen"}},
                     {"-platform", "no-such-platform"},
                     "keine Qt-Plattform \"no-such-platform\""},
        NoWindowCase{"AnXDisplayWithoutServer",
                     {{"DISPLAY", ":4242"}},
                     {},
                     "die X-Anzeige \":4242\" nimmt keine Verbindung an"},
        NoWindowCase{"TheDisplayArgument",
                     {},
                     {"-display", ":4242"},
                     "die X-Anzeige \":4242\" nimmt keine Verbindung an"},
        NoWindowCase{"AWaylandDisplayWithoutCompositor",
                     {{"WAYLAND_DISPLAY", "DIR/no-compositor"}},
                     {},
                     "kein Wayland-Compositor an \"DIR/no-compositor\"; DISPLAY ist nicht gesetzt"},
        NoWindowCase{"EachOfAListInQtsOrder",
                     {{"QT_QPA_PLATFORM", "no-such-platform;xcb"}, {"DISPLAY", ":4242"}},
                     {},
                     "keine Qt-Plattform \"no-such-platform\"; die X-Anzeige \":4242\" nimmt "
                     "keine Verbindung an"},
        NoWindowCase{"WaylandWithoutARuntimeDirectory",
                     {{"XDG_RUNTIME_DIR", std::nullopt}},
                     {"-platform", "wayland"},
                     "kein Wayland-Compositor an \"wayland-0\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, ACommandNeedsNoDisplay) {
    const ProcessResult result =
        test::runProcessWithEnv({kLauncher, "run", "--", kRarizoz, "--list"}, withoutDisplay());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace rarizoz::emulator

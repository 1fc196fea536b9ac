// What a write says before it writes: its chip by serial, description and USB port, its
// family and EEPROM part, the pair now and after, and the words the write changes; and
// --dry-run, which does everything up to the write and stops there.
#include "tests/integration/cli/bus_commands.hpp"
#include "tests/integration/cli/launcher_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

// Checks the text of a write against the EEPROM bytes it leaves behind. The helpers below compare
// two images word by word and build the expected text from them, so a test reads a chip's image
// file before and after a run and derives the line from the difference. A served image file keeps
// its content from one run to the next within a test, so a dry run has to come before the real run
// it is compared with. The last test uses a bus held in the test itself, where the transfers to
// the chip can be counted too.
const std::string kDryRunLine = "Probelauf (--dry-run): nichts geschrieben, keine Sicherung "
                                "angelegt.\n";

// Pads to four upper-case digits, so 0x403 becomes 0403. The buffer has room for seven digits and
// the terminator; the callers here pass 16-bit words.
std::string hexWord(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Words lie low byte first: bytes 2 and 3 holding 03 04 give word 1 as 0403. There is no bounds
// check, so the image must hold at least 2 * word + 2 bytes.
unsigned wordAt(const Bytes& image, std::size_t word) {
    return static_cast<unsigned>(image[2 * word] | (image[2 * word + 1] << 8));
}

// The words line for a write that took the image from `before` to `after`: every word of the
// configuration (the first 128 words at most) that differs, the last of them the checksum.
std::string wordsLine(const Bytes& before, const Bytes& after) {
    std::vector<std::size_t> changed;
    // Bytes halved to words: a 128-byte image gives 64 words, one of 256 bytes or more gives 128.
    // The bound comes from `before` alone, so `after` must not be shorter than that.
    for (std::size_t word = 0; word < std::min<std::size_t>(before.size(), 256) / 2; ++word) {
        if (wordAt(before, word) != wordAt(after, word)) {
            changed.push_back(word);
        }
    }
    std::string line = "Wörter (Adresse: alt → neu): ";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        char address[8];
        std::snprintf(address, sizeof address, "0x%02zX", changed[i]);
        // The mark goes to the last differing word by position, not by address. That holds as long
        // as the write changes the checksum, which is the last word compared. The std::string
        // around the address is needed because two character pointers cannot be added.
        line += (i == 0 ? "" : ", ") + std::string(address) + ": " +
                hexWord(wordAt(before, changed[i])) + " → " + hexWord(wordAt(after, changed[i])) +
                (i + 1 == changed.size() ? " (Prüfsumme)" : "");
    }
    return line + "\n";
}

// One row per chip type. Where the chip has several channels, the serial given to the command
// carries a channel letter, such as NM000001B, while the text expected back names the whole chip
// as NM000001.
struct NamingCase {
    ChipType type;
    const char* serial; // as the command names it
    const char* family;
    const char* part;
    std::uint16_t productId; // of the family's pair
    bool whole;              // the memory is written whole
};

void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << chipTypeName(c.type);
}

// The letters A, B and C vary over the rows with several channels, so naming a chip by a channel
// other than its first is covered as well.
const NamingCase kNamingCases[] = {
    {ChipType::FT232R, "NM000001", "FT232R", "internes EEPROM", 0x6001, true},
    {ChipType::FT232BM, "NM000001", "FT232BM", "EEPROM mit 64 Wörtern", 0x6001, false},
    {ChipType::FT2232C, "NM000001B", "FT2232C", "EEPROM mit 64 Wörtern", 0x6010, false},
    {ChipType::FT2232H, "NM000001A", "FT2232H", "EEPROM mit 128 Wörtern oder mehr", 0x6010, false},
    {ChipType::FT4232H, "NM000001C", "FT4232H", "EEPROM mit 128 Wörtern oder mehr", 0x6011, false},
    {ChipType::FT232H, "NM000001", "FT232H", "EEPROM mit 128 Wörtern oder mehr", 0x6014, false},
    {ChipType::FT230X, "NM000001", "FT-X", "internes EEPROM", 0x6015, true},
};

class WriteNamingTest : public CommandLineTest, public ::testing::WithParamInterface<NamingCase> {
protected:
    // The lines that name the chip of the case for a change from `before` to `after`.
    std::string naming(const Bytes& before, const Bytes& after) const {
        const NamingCase& c = GetParam();
        char pair[16];
        std::snprintf(pair, sizeof pair, "0403:%04X", c.productId);
        // 1209:0001 is the pair chip() gives by default, so the tests using this must not pass
        // another one. For the FT232R row the pairs read 1209:0001 → 0403:6001.
        std::string out = "Chip: Seriennummer NM000001, „Rarizoz Test Adapter“, USB-Port 1-1\n" +
                          std::string(c.family) + ", " + c.part + "; VID/PID 1209:0001 → " + pair +
                          "\n" + wordsLine(before, after);
        // This is the optional fourth line that namingLines() looks for. It uses the family name
        // of the row, so the FT230X row expects it to begin with "Der FT-X".
        if (c.whole) {
            out += "Der " + std::string(c.family) +
                   " schreibt seinen Speicher als Ganzes: rarizoz "
                   "sendet jedes Wort" +
                   (c.type == ChipType::FT230X ? " außer den Werksdaten" : "") +
                   ", auch die, die sich nicht ändern.\n";
        }
        return out;
    }
};

// The dry run names exactly the words the real write then changes, and writes none of them.
TEST_P(WriteNamingTest, TheDryRunNamesTheWordsTheWriteThenChanges) {
    const NamingCase& c = GetParam();
    const ServedChip served = chip("NM000001", c.type);
    const Bytes before = readFile(served.image);

    const ProcessResult dry = run({served}, {"--reset", c.serial, "--family-pid", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(readFile(served.image), before) << "byte for byte";
    // The fixture's state folder starts out empty, so a backup found here could come from the dry
    // run alone.
    EXPECT_TRUE(backupFiles().empty());

    const ProcessResult real = run({served}, {"--reset", c.serial, "--family-pid", "--yes"});
    ASSERT_EQ(real.status, 0) << real.err;
    const Bytes after = readFile(served.image);
    // With equal images the words line would be empty after its heading, and the comparisons below
    // would prove nothing.
    ASSERT_NE(after, before);
    // The dry run's text is compared this late because the new checksum is known only from the
    // image the real write left.
    EXPECT_EQ(dry.out, naming(before, after) + kDryRunLine);
    EXPECT_EQ(namingLines(real.out), naming(before, after)) << real.out;
    // rfind with position 0 tests for a prefix: the line about the backup must follow the naming
    // lines directly.
    EXPECT_EQ(afterNaming(real.out).rfind("Sicherung: ", 0), 0u) << real.out;
}

INSTANTIATE_TEST_SUITE_P(Families, WriteNamingTest, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in these names, so
                             // the family text, with the hyphen of "FT-X", would not do.
                             return std::string(chipTypeName(info.param.type));
                         });

TEST_F(CommandLineTest, ADryRunOfAResetOnAnFt232bmListsWords1_2And63AndKeepsNoBackup) {
    const ServedChip served = chip("BM000001", ChipType::FT232BM);
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, {"--reset", "BM000001", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The text stops after the last arrow: nothing is written here, so there is no image to read
    // the new checksum from. 0x3F is 63, the last of 64 words.
    const std::string words = "Wörter (Adresse: alt → neu): 0x01: 1209 → 0403, 0x02: 0001 → 6001, "
                              "0x3F: " +
                              hexWord(wordAt(before, 0x3F)) + " → ";
    EXPECT_NE(result.out.find("\nFT232BM, EEPROM mit 64 Wörtern; VID/PID 1209:0001 → 0403:6001\n" +
                              words),
              std::string::npos)
        << result.out;
    EXPECT_EQ(afterNaming(result.out), kDryRunLine);
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

TEST_F(CommandLineTest, ARestoreNamesTheChipAndItsWordsAndItsDryRunWritesNothing) {
    const ServedChip served = chip("MU000001");
    const Bytes original = readFile(served.image);
    // This reset does two jobs: it leaves the backup that is restored below, and it makes the chip
    // differ from that backup so that there are words to name.
    ASSERT_EQ(run({served}, {"--reset", "MU000001", "--yes"}).status, 0);
    const std::filesystem::path saved = backupFiles().at(0);
    const Bytes changed = readFile(served.image);

    // The dry run picks the chip by port and the real run by serial; both must name it in the same
    // lines.
    const ProcessResult dry =
        run({served}, {"--restore", saved.string(), "--port", "1-1", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "Chip: Seriennummer MU000001, „Rarizoz Test Adapter“, USB-Port 1-1\n"
                       "FT232R, internes EEPROM; VID/PID 0403:6001 → 1209:0001\n" +
                           wordsLine(changed, original) +
                           "Der FT232R schreibt seinen Speicher als Ganzes: rarizoz sendet jedes "
                           "Wort, auch die, die sich nicht ändern.\n" +
                           kDryRunLine);
    EXPECT_EQ(readFile(served.image), changed);
    // The one file is the backup of the reset above.
    EXPECT_EQ(backupFiles().size(), 1u) << "a dry run keeps no backup";

    const ProcessResult real =
        run({served}, {"--restore", saved.string(), "--serial", "MU000001", "--yes"});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(namingLines(real.out), namingLines(dry.out));
    EXPECT_EQ(readFile(served.image), original);
}

// A dry run refuses what the real run refuses, with its line and its status.
TEST_F(CommandLineTest, ADryRunOfARestoreOfAnotherChipsImageIsRefused) {
    const ServedChip served = chip("MU000001");
    // This chip is never put on the bus. Its image file serves as a valid image that carries
    // another serial.
    const ServedChip other = chip("MU000002");
    const Bytes before = readFile(served.image);
    const ProcessResult result =
        run({served}, {"--restore", other.image.string(), "--serial", "MU000001", "--dry-run"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "rarizoz: MU000001: " + other.image.string() +
                              " ist das EEPROM eines anderen Chips; nichts geschrieben.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(served.image), before);
}

TEST_F(CommandLineTest, ARescueNamesTheChipAtItsPortAndItsDryRunWritesNothing) {
    const ServedChip served = chip("CUT00001");
    const Bytes good = readFile(served.image);
    Bytes broken = good;
    // XOR with a nonzero value changes the byte whatever it was, so the stored checksum cannot
    // stay the same.
    broken.back() ^= 0x5A; // the checksum
    // The launcher serves the chip from this file, so it must be damaged before the run; the good
    // image goes to a file of its own.
    writeFile(served.image, broken);
    const std::filesystem::path file = dir_ / "good.bin";
    writeFile(file, good);

    const ProcessResult dry = run({served}, {"--rescue", file.string(), "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(namingLines(dry.out).rfind("Chip: ", 0), 0u) << dry.out;
    // The old pair is left out of the comparison; the text is checked up to it here and from the
    // arrow on below.
    EXPECT_NE(dry.out.find(", USB-Port 1-1\nFT232R, internes EEPROM; VID/PID "), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find(" → 1209:0001\n"), std::string::npos) << dry.out;
    EXPECT_EQ(afterNaming(dry.out), kDryRunLine);
    EXPECT_EQ(readFile(served.image), broken);
    EXPECT_TRUE(backupFiles().empty());

    const ProcessResult real = run({served}, {"--rescue", file.string(), "--yes"});
    EXPECT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(namingLines(real.out), namingLines(dry.out));
    EXPECT_EQ(readFile(served.image), good);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter type alone; a fixture of its own is needed because WriteNamingTest is bound
// to NamingCase.
class DryRunUsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(DryRunUsageTest, IsAUsageErrorAndTouchesNoChip) {
    const ServedChip served = chip("MU000001");
    const Bytes before = readFile(served.image);
    const ProcessResult result = run({served}, GetParam().args);
    // Status 2 stands for a wrong call, unlike the 1 of a refused restore.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "rarizoz: " + std::string(GetParam().error) + "\nrarizoz: Hilfe: rarizoz --help\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(served.image), before);
    EXPECT_TRUE(backupFiles().empty());
}

const char* const kOnlyFor =
    "--dry-run gilt nur für --reset, --restore, --rescue DATEI, --bind und --unbind.";

// "Twice" uses --reset, for which --dry-run is allowed, so the repetition is the sole error in it.
INSTANTIATE_TEST_SUITE_P(
    Calls, DryRunUsageTest,
    ::testing::Values(UsageCase{"List", {"--list", "--dry-run"}, kOnlyFor},
                      UsageCase{"Show", {"--show", "MU000001", "--dry-run"}, kOnlyFor},
                      UsageCase{"RescueList", {"--rescue", "--dry-run"}, kOnlyFor},
                      UsageCase{"Window", {"--dry-run"}, kOnlyFor},
                      UsageCase{"Twice",
                                {"--reset", "MU000001", "--dry-run", "--yes", "--dry-run"},
                                "--dry-run darf nur einmal stehen."}),
    [](const auto& info) { return std::string(info.param.name); });

// An FT232BM on a 93C56 whose upper half answers the probe words as a 93C46 would, though a
// word between them is its own: the change's three words go in, the upper half then shows
// the part for what it is, and the words are put back.
TEST_F(BusCommandTest, WordsWrittenAndPutBackAreSaidToBePutBack) {
    const ChipModel model(ChipType::FT232BM, EepromPart::C56);
    const ChipModel small(ChipType::FT232BM, EepromPart::C46);
    ChipIdentity identity = test::sampleIdentity("UH000001");
    Bytes part = buildImage(small, identity);
    // Doubling the 64-word image makes word 0x40 + n equal word n, which is how the upper half
    // comes to look like a smaller part. Byte 0x80 + 0x40 is 192, and halved that is word 0x60.
    part.insert(part.end(), part.begin(), part.end());
    part[0x80 + 0x40] ^= 0x5A; // word 0x60, between the probe words 0x40 and 0x7F
    Chip& chip = plugImage(model, part, "uh.img");

    const test::ProcessResult result = rarizoz({"--reset", "UH000001", "--yes"});
    EXPECT_EQ(result.status, 1) << result.out;
    // Words did go in, so the message of a refusal before the write would be untrue here.
    EXPECT_EQ(result.err.find("nichts geschrieben"), std::string::npos) << result.err;
    EXPECT_NE(
        result.err.find("rarizoz: UH000001: Dieses EEPROM schreibt rarizoz nicht; die Wörter, "
                        "die schon geschrieben waren, sind zurückgeschrieben und "
                        "verglichen: Der Chip ist, wie er war.\n"),
        std::string::npos)
        << result.err;
    // Without this count the equal EEPROM below would also pass if the command had refused before
    // writing.
    EXPECT_GT(chip.transferCount(Request::WriteEeprom), 0u) << "words went in";
    EXPECT_EQ(chip.eeprom(), part) << "and came back";
    // The backup stays in place although the write failed.
    EXPECT_EQ(backupFiles().size(), 1u);
}

} // namespace
} // namespace rarizoz::emulator

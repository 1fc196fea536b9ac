// The newer families on the real binary, on a bus this test holds: a chip at a maker's pair
// with the release number of one of them (FT4232HA's 0x3600 with two channels or four,
// FT232HP's 0x3300) is listed, --show names its family and FTDI's pair for it, and no
// command changes its EEPROM: --reset, --reset --family-pid, --restore and --rescue refuse
// before any word is written, and say so.
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;
using test::readFile;
using Bytes = std::vector<std::uint8_t>;

const std::string kRarizoz = RARIZOZ_BINARY;

struct NewerChip {
    const char* name;
    ChipModel model;
    std::uint16_t productId; // the maker's, at VID 1209
    int channels;
    const char* family;
    const char* ftdiPair;
};

void PrintTo(const NewerChip& c, std::ostream* os) {
    *os << c.name;
}

const NewerChip kNewerChips[] = {
    {"TwoChannelsAtFt4232haRelease", withRelease(ChipType::FT2232H, 0x3600), 0x0003, 2, "FT4232HA",
     "0403:6048"},
    {"FourChannelsAtFt4232haRelease", withRelease(ChipType::FT4232H, 0x3600), 0x0004, 4, "FT4232HA",
     "0403:6048"},
    {"Ft232hpRelease", withRelease(ChipType::FT232H, 0x3300), 0x0005, 1, "FT232HP", "0403:6045"},
};

// Of each line of --list, the fields the window's rows show: caption, serial, description.
std::vector<std::string> listedRows(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t end = line.find('\t');
        for (int field = 1; field < 3 && end != std::string::npos; ++field) {
            end = line.find('\t', end + 1);
        }
        rows.push_back(line.substr(0, end));
    }
    return rows;
}

class NewerFamilyCommands : public test::EmulatedBusTest,
                            public testing::WithParamInterface<NewerChip> {
protected:
    std::filesystem::path stateHome() const { return dir_ / "state"; }

    // The real binary on this test's bus, its backups under the test's own folder.
    ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kRarizoz};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcessWithEnv(argv, {{"XDG_STATE_HOME", stateHome().string()},
                                              {"UMOCKDEV_DIR", bus().rootDirectory()}});
    }

    Chip& plugNewer(const Bytes& image) { return plugImage(GetParam().model, image); }

    Bytes image() const {
        return buildImage(GetParam().model,
                          {0x1209, GetParam().productId, "Maker", "Newer Adapter", "NF000001"});
    }

    // The serial of the first channel, as --list shows it.
    std::string firstSerial() const {
        return GetParam().channels > 1 ? std::string("NF000001A") : std::string("NF000001");
    }

    std::vector<std::filesystem::path> backupFiles() const {
        return test::filesIn(stateHome() / "rarizoz" / "backups");
    }
};

INSTANTIATE_TEST_SUITE_P(Chips, NewerFamilyCommands, testing::ValuesIn(kNewerChips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(NewerFamilyCommands, AreListedAndShownWithTheirFamilyAndFtdisPair) {
    const NewerChip& c = GetParam();
    Chip& chip = plugNewer(image());
    const Bytes before = chip.eeprom();

    const ProcessResult list = run({"--list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    std::vector<std::string> expected;
    for (int channel = 0; channel < c.channels; ++channel) {
        const std::string letter =
            c.channels > 1 ? std::string(1, static_cast<char>('A' + channel)) : "";
        expected.push_back("Gerät " + std::to_string(channel + 1) + "\tNF000001" + letter +
                           "\tNewer Adapter" + (letter.empty() ? "" : " " + letter));
    }
    EXPECT_EQ(listedRows(list.out), expected) << list.out;

    const ProcessResult show = run({"--show", firstSerial()});
    ASSERT_EQ(show.status, 0) << show.err;
    char pair[64];
    std::snprintf(pair, sizeof pair, "Vendor ID: 1209\nProduct ID: %04X\n", c.productId);
    EXPECT_EQ(show.out.rfind(std::string(pair) + "Familie: " + c.family + ", FTDI Standard " +
                                 c.ftdiPair + "\n",
                             0),
              0u)
        << show.out;
    EXPECT_EQ(chip.eeprom(), before) << "a read never writes";
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
}

TEST_P(NewerFamilyCommands, NoCommandWritesTheirEeprom) {
    Chip& chip = plugNewer(image());
    const Bytes file = readFile(chip.imageFile());
    const std::string serial = firstSerial();
    const std::string refused =
        "rarizoz: " + serial + ": Dieses EEPROM schreibt rarizoz nicht; nichts geschrieben.\n";

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--reset", serial, "--yes"},
          std::vector<std::string>{"--reset", serial, "--family-pid", "--yes"},
          std::vector<std::string>{"--reset", serial, "--dry-run"}}) {
        const ProcessResult reset = run(args);
        EXPECT_EQ(reset.status, 1) << reset.out;
        EXPECT_EQ(reset.out, "");
        EXPECT_EQ(reset.err, "rarizoz: " + serial + ": FT_EE_Program - Other error ...\n" + refused)
            << args[2];
    }

    // Its own image, as a backup would hold it.
    const std::filesystem::path own = dir_ / "own.bin";
    test::writeFile(own, Bytes(file.begin(), file.begin() + 256));
    const ProcessResult restore = run({"--restore", own.string(), "--serial", serial, "--yes"});
    EXPECT_EQ(restore.status, 1) << restore.out;
    EXPECT_EQ(restore.err,
              "rarizoz: " + serial + ": writeEepromImage - Other error ...\n" + refused);

    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(readFile(chip.imageFile()), file) << "the image file byte for byte";
    EXPECT_TRUE(backupFiles().empty()) << "no write, so nothing to keep";
}

// A chip of a newer family that holds no valid image has no layout a rescue could trust.
TEST_P(NewerFamilyCommands, AChipWithoutAValidImageIsNotRescued) {
    Bytes broken = image();
    broken[0x40] ^= 0x01;
    Chip& chip = plugNewer(broken);
    const std::filesystem::path good = dir_ / "good.bin";
    const Bytes valid = image();
    test::writeFile(good, Bytes(valid.begin(), valid.begin() + 256));

    const ProcessResult rescue = run({"--rescue", good.string(), "--yes"});
    EXPECT_EQ(rescue.status, 1) << rescue.out;
    EXPECT_NE(rescue.err.find(": dieses EEPROM schreibt rarizoz nicht; nichts geschrieben.\n"),
              std::string::npos)
        << rescue.err;
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(readFile(chip.imageFile()), broken);
}

} // namespace
} // namespace rarizoz::emulator

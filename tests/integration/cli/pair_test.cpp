// --reset to a pair the owner names, and the answer for a chip at 0403:0000; the real binary
// on the test's bus.
#include "tests/integration/cli/bus_commands.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;
using Bytes = std::vector<std::uint8_t>;

using PairTest = BusCommandTest;

// The chip starts at FTDI's own 0403:6001 and is written all the same, because --pair names a
// target of its own. The later runs build on the first: --show reads what it wrote, and the
// repeated --reset finds nothing left to change.
TEST_F(PairTest, AChipAtFtdisPairTakesTheOwnersPairAndNothingElseChanges) {
    Chip& chip = plugChip("RZ000001", ChipType::FT232R, {0x0403, 0x6001});
    const ProcessResult reset = rarizoz({"--reset", "RZ000001", "--pair", "1209:7001", "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_NE(reset.out.find("\nVID/PID in 1209:7001 geändert!\nDie Änderung wird erst nach "
                             "erneuten anschliessen des Gerätes sichtbar.\n"),
              std::string::npos)
        << reset.out;

    const Bytes& before = pluggedImage(0);
    const Bytes after = chip.eeprom();
    // The loop indexes both images with one counter, so a differing size has to end the test here.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Bytes 2 to 5 hold the pair and the last two the checksum; in an image of 128 bytes, 0, 1
        // and 6 to 125 are compared.
        if ((i < 2 || i > 5) && i < before.size() - 2) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    // Each word lies low byte first: 1209 is stored as 09 12, 7001 as 01 70.
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6), (Bytes{0x09, 0x12, 0x01, 0x70}));
    EXPECT_TRUE(d2xx::holdsImage(after, d2xx::ChecksumRule{0x3F})) << "a valid checksum";

    // front() below needs at least one file, hence ASSERT.
    ASSERT_EQ(backupFiles().size(), 1u);
    EXPECT_EQ(test::readFile(backupFiles().front()), before) << "the image replaced is kept";

    const ProcessResult shown = rarizoz({"--show", "RZ000001"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // rfind from position 0 matches only at the very start of the output, so the pair has to come
    // first.
    EXPECT_EQ(shown.out.rfind("Vendor ID: 1209\nProduct ID: 7001\n", 0), 0u) << shown.out;

    const ProcessResult again = rarizoz({"--reset", "RZ000001", "--pair", "1209:7001", "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "RZ000001 hat bereits die VID/PID 1209:7001; nichts geschrieben.\n");
    EXPECT_EQ(backupFiles().size(), 1u) << "nothing written, nothing backed up";
}

// Both chips carry one serial, so only the port tells them apart: the first plugged sits at 1-1.
TEST_F(PairTest, AClonesPortTakesAPairWithoutTouchingTheOther) {
    Chip& first = plugChip("A50285BI");
    Chip& second = plugChip("A50285BI");
    const ProcessResult reset =
        rarizoz({"--reset", "--port", "1-1", "--pair", "abcd:00ef", "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    const Bytes written = first.eeprom();
    // Lower case digits and leading zeros are read as hex: abcd becomes CD AB, 00ef becomes EF 00.
    EXPECT_EQ(Bytes(written.begin() + 2, written.begin() + 6), (Bytes{0xCD, 0xAB, 0xEF, 0x00}));
    // The count shows that the other chip was not even read, which its unchanged image could not.
    EXPECT_EQ(second.transferCount(), 0u);
    EXPECT_EQ(second.eeprom(), pluggedImage(1));
}

TEST_F(PairTest, APairThatNoChipMayCarryIsRefusedBeforeAnyChipIsOpened) {
    plugChip("RZ000001");
    // Vendor 0000, product FFFF, and a dash where the colon belongs; the message has to repeat
    // each as typed.
    for (const char* pair : {"0000:6001", "0403:FFFF", "0403-6001"}) {
        const ProcessResult refused = rarizoz({"--reset", "RZ000001", "--pair", pair, "--yes"});
        EXPECT_EQ(refused.status, 2) << pair;
        EXPECT_NE(refused.err.find(pair), std::string::npos) << refused.err;
    }
    expectNoChipTouched();
}

// The vendor is 0403 throughout; namesFamilyPid says whether the hint about --family-pid is
// expected.
struct FtdiVendorCase {
    const char* name;
    std::uint16_t productId;
    bool namesFamilyPid;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const FtdiVendorCase& c, std::ostream* os) {
    *os << c.name;
}

class FtdiVendorTest : public BusCommandTest,
                       public ::testing::WithParamInterface<FtdiVendorCase> {};

// A chip at FTDI's vendor ID counts as the default already, as in the window; at PID 0000,
// which FTDI gives no chip, --reset adds how --family-pid mends it.
TEST_P(FtdiVendorTest, ResetWritesNothingAndNamesFamilyPidForPid0000Alone) {
    plugChip("RZ000001", ChipType::FT232R, {0x0403, GetParam().productId});
    const ProcessResult reset = rarizoz({"--reset", "RZ000001", "--yes"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    std::string expected = "Die VID/PID ist bereits FTDI Standard...\n";
    if (GetParam().namesFamilyPid) {
        expected += "Die PID 0000 ist keine von FTDI: rarizoz --reset RZ000001 --family-pid "
                    "schreibt das Paar der Chipfamilie.\n";
    }
    // The whole output is compared, so a hint at a PID other than 0000 fails too.
    EXPECT_EQ(reset.out, expected);
    EXPECT_EQ(images_.front().first->eeprom(), pluggedImage(0));
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Pids, FtdiVendorTest,
                         ::testing::Values(FtdiVendorCase{"Pid0000", 0x0000, true},
                                           FtdiVendorCase{"AMakersPidUnderFtdi", 0xFA33, false},
                                           FtdiVendorCase{"FtdisOwn", 0x6001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F on the parameterized fixture: it has no parameter, so GetParam() must not be
// called here.
TEST_F(FtdiVendorTest, AtAPortTheHintNamesThePort) {
    // This chip takes port 1-1, which puts the one at PID 0000 at 1-2; neither has a serial that
    // the hint could name.
    plugChip("");
    plugChip("", ChipType::FT232R, {0x0403, 0x0000});
    const ProcessResult reset = rarizoz({"--reset", "--port", "1-2", "--yes"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_NE(reset.out.find("rarizoz --reset --port 1-2 --family-pid"), std::string::npos)
        << reset.out;
    EXPECT_EQ(images_[1].first->eeprom(), pluggedImage(1));
}

} // namespace
} // namespace rarizoz::emulator

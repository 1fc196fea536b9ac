// Chips that a serial cannot name (clones that share one, chips without one) reached by the
// USB port they sit at, and a port where no FTDI chip sits; the real binary on the test's bus.
#include "tests/integration/cli/bus_commands.hpp"
#include "tests/integration/cli/terminal.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;
using Bytes = std::vector<std::uint8_t>;

// Bytes 2-5 and the checksum word are all that changed, to that pair.
void expectOnlyThePairChanged(const Bytes& before, const Bytes& after, std::uint16_t vendorId,
                              std::uint16_t productId, std::size_t imageSize) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool mayChange = (i >= 2 && i <= 5) || i == imageSize - 2 || i == imageSize - 1;
        if (!mayChange) {
            EXPECT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[2] | after[3] << 8, vendorId);
    EXPECT_EQ(after[4] | after[5] << 8, productId);
}

using PortTest = BusCommandTest;

TEST_F(PortTest, ClonesThatShareASerialAreReachedByTheirPortsAlone) {
    Chip& first = plugChip("A50285BI");
    Chip& second = plugChip("A50285BI");

    const ProcessResult listed = rarizoz({"--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "Gerät 1\tA50285BI\tRarizoz Test Adapter\t1-1\n"
                          "Gerät 2\tA50285BI\tRarizoz Test Adapter\t1-2\n");

    const std::string refusal =
        "rarizoz: A50285BI: Mehrere Chips tragen diese Seriennummer, an den USB-Ports 1-1, 1-2; "
        "rarizoz nimmt keinen von ihnen. --port nennt einen an Stelle der Seriennummer, etwa "
        "--port 1-1.\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--show", "A50285BI"},
          std::vector<std::string>{"--reset", "A50285BI", "--yes"}}) {
        const ProcessResult refused = rarizoz(args);
        EXPECT_EQ(refused.status, 1) << args[0];
        EXPECT_EQ(refused.err, refusal) << args[0];
    }
    expectNoChipTouched();

    const ProcessResult reset = rarizoz({"--reset", "--port", "1-2", "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(first.transferCount(), 0u) << "the other clone is not even opened";
    EXPECT_EQ(first.eeprom(), pluggedImage(0));
    expectOnlyThePairChanged(pluggedImage(1), second.eeprom(), 0x0403, 0x6001, 128);
    EXPECT_EQ(backupFiles().size(), 1u);

    const ProcessResult shown = rarizoz({"--show", "--port", "1-2"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("Vendor ID: 0403\nProduct ID: 6001\nFamilie: FT232R", 0), 0u)
        << shown.out;
}

// Chips without a serial: each changed and put back by its port, the other left alone.
TEST_F(PortTest, ChipsWithoutASerialAreChangedAndRestoredByTheirPorts) {
    Chip& first = plugChip("");
    Chip& second = plugChip("");
    const ProcessResult reset = rarizoz({"--reset", "--port", "1-1", "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    expectOnlyThePairChanged(pluggedImage(0), first.eeprom(), 0x0403, 0x6001, 128);
    EXPECT_EQ(second.transferCount(), 0u);

    ASSERT_EQ(backupFiles().size(), 1u);
    const std::string backup = backupFiles().front().string();
    const ProcessResult restored = rarizoz({"--restore", backup, "--port", "1-1", "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(first.eeprom(), pluggedImage(0));
    EXPECT_EQ(second.eeprom(), pluggedImage(1));
}

struct SecondLookCase {
    const char* name;
    bool replaced; // another chip of the same family and pair at the port while asked
};

void PrintTo(const SecondLookCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondLookAtPort : public PortTest, public ::testing::WithParamInterface<SecondLookCase> {};

// The answer comes after a look at the chip; the write goes only to the chip the question
// named, which the family and the pair alone cannot tell from a twin put in its place.
TEST_P(SecondLookAtPort, WritesOnlyToTheChipTheQuestionNamed) {
    Chip& asked = plugChip("RZ000001");
    Chip* twin = nullptr;
    Terminal terminal;
    const ProcessResult result = rarizoz(
        // The replug is not what this test is about: a second for it, not the default 120.
        {"--reset", "--port", "1-1", "--pair", "1209:7001", "--wait", "1"}, {}, false,
        [&](int pid) {
            EXPECT_TRUE(waitsForAnswer(pid)) << "the question was not asked";
            if (GetParam().replaced) {
                bus().unplug(asked);
                twin = &plugChip("RZ000002");
            }
            terminal.type("j\n");
        },
        terminal.path());
    EXPECT_NE(result.err.find("Neue VID/PID von USB-Port 1-1: 1209:7001 (bisher 1209:0001)."),
              std::string::npos)
        << result.err;
    if (!GetParam().replaced) {
        EXPECT_EQ(result.status, 0) << result.err;
        expectOnlyThePairChanged(pluggedImage(0), asked.eeprom(), 0x1209, 0x7001, 128);
        EXPECT_EQ(backupFiles().size(), 1u);
        return;
    }
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("rarizoz: USB-Port 1-1: An diesem Port steckt jetzt ein anderer "
                              "Chip; nichts geändert.\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(asked.eeprom(), pluggedImage(0));
    EXPECT_EQ(twin->eeprom(), pluggedImage(1));
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, SecondLookAtPort,
                         ::testing::Values(SecondLookCase{"TheSameChip", false},
                                           SecondLookCase{"ATwinInItsPlace", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoChipCase {
    const char* name;
    std::vector<std::string> args; // the port is added after them
    const char* more = "";         // what the command adds after the line
};

void PrintTo(const NoChipCase& c, std::ostream* os) {
    *os << c.name;
}

class NoChipAtPort : public PortTest, public ::testing::WithParamInterface<NoChipCase> {};

// A USB stick's port, and a port with nothing: one clear line, nothing opened or written.
TEST_P(NoChipAtPort, SaysSoAndTouchesNothing) {
    plugChip("RZ000001");
    bus().plugForeignDevice(0x0781, 0x5567, 0x0100, "Cruzer Blade", "4C530001");
    test::writeFile(dir_ / "backup.bin", pluggedImage(0));
    for (const char* port : {"1-2", "1-9"}) {
        std::vector<std::string> args = GetParam().args;
        for (std::string& arg : args) {
            if (arg == "FILE") {
                arg = (dir_ / "backup.bin").string();
            }
        }
        args.insert(args.end(), {"--port", port});
        const ProcessResult result = rarizoz(args);
        EXPECT_EQ(result.status, 1) << port;
        EXPECT_EQ(result.out, "") << port;
        EXPECT_EQ(result.err, std::string("rarizoz: USB-Port ") + port +
                                  ": Dort steckt kein FTDI-Chip (rarizoz --list zeigt, wo welcher "
                                  "steckt).\n" +
                                  GetParam().more)
            << port;
    }
    expectNoChipTouched();
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoChipAtPort,
    ::testing::Values(NoChipCase{"Show", {"--show"}}, NoChipCase{"Reset", {"--reset", "--yes"}},
                      NoChipCase{"ResetToAPair", {"--reset", "--pair", "1209:7001", "--yes"}},
                      NoChipCase{"Restore", {"--restore", "FILE", "--yes"}},
                      NoChipCase{"Bind", {"--bind", "--yes"}},
                      NoChipCase{"Unbind",
                                 {"--unbind", "--yes"},
                                 "rarizoz: Für einen Chip, der nicht steckt: "
                                 "rarizoz --unbind VVVV:PPPP.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator

// --bind and --unbind with --dry-run: the chip and the rules folder looked at as the real run
// looks, what it would write said, and nothing written: no rule, no modprobe, no pair to the
// kernel's driver.
#include "driver/bind_rule.hpp"
#include "tests/integration/cli/system_root_fixture.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;
using BindDryRunTest = SystemRootTest;

// A dry run shows what a bind would do in two ways: its text names the rule file and the pair, and
// each place where a real bind leaves a trace is checked to be still untouched.
TEST_F(BindDryRunTest, ABindSaysTheRuleAndThePairAndWritesNeither) {
    Chip& chip = plugChip("MB000001");
    const ProcessResult result = rarizoz({"--bind", "MB000001", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The whole output is compared, so an extra or missing line fails too. The paths come from
    // this test's own root.
    EXPECT_EQ(result.out,
              "rarizoz legte die udev-Regel " + rule().string() +
                  " an.\nrarizoz lüde ftdi_sio mit modprobe und schriebe 1209:0001 nach " +
                  (root() / "sys/bus/usb-serial/drivers/ftdi_sio/new_id").string() +
                  ".\nProbelauf (--dry-run): nichts geändert, keine Regel, kein modprobe.\n");
    EXPECT_TRUE(ruleNames().empty());
    // A real bind leaves a line in this log, so a missing file shows that modprobe was not
    // started.
    EXPECT_FALSE(std::filesystem::exists(modprobeLog()));
    EXPECT_TRUE(bus_->driverIdWrites().empty());
    EXPECT_EQ(chip.interfaceDriver(0), "");
    expectNoChipTouched();
}

TEST_F(BindDryRunTest, AnUnbindSaysWhatItWouldTakeAwayAndKeepsTheRuleAndThePair) {
    Chip& chip = plugChip("MB000001");
    // A real bind comes first, so that there is a rule and a held chip which the dry run could
    // wrongly take away.
    ASSERT_EQ(rarizoz({"--bind", "MB000001", "--yes"}).status, 0);
    const std::string rule = contents(this->rule());
    // The bind has already written to the driver, so the count is compared later instead of
    // expecting an empty list.
    const std::size_t writes = bus_->driverIdWrites().size();

    // The second round names the pair instead of the serial and adds --yes, which must not
    // override --dry-run.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--unbind", "MB000001", "--dry-run"},
          std::vector<std::string>{"--unbind", "1209:0001", "--dry-run", "--yes"}}) {
        const ProcessResult result = rarizoz(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "rarizoz schriebe 1209:0001 nach " +
                                  (root() / "sys/bus/usb/drivers/ftdi_sio/remove_id").string() +
                                  ".\nrarizoz entfernte die Regel " + this->rule().string() +
                                  ".\nProbelauf (--dry-run): nichts geändert.\n")
            << args[1];
        // Comparing the text also catches a rule that was rewritten under the same name.
        EXPECT_EQ(contents(this->rule()), rule);
        EXPECT_EQ(bus_->driverIdWrites().size(), writes);
        EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio");
    }
}

// Without root the dry run ends where the real run would: refused, with its status.
TEST_F(BindDryRunTest, WithoutRootTheDryRunIsRefusedAsTheRealRun) {
    plugChip("MB000001");
    const ProcessResult real = rarizoz({"--bind", "MB000001", "--yes"}, {}, true);
    const ProcessResult dry = rarizoz({"--bind", "MB000001", "--dry-run"}, {}, true);
    EXPECT_EQ(dry.status, real.status);
    // Equal statuses alone would also hold if both runs ended with 0, so the value is pinned as
    // well.
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_TRUE(ruleNames().empty());
}

} // namespace
} // namespace rarizoz::emulator

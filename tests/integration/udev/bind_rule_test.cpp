// The rule `rarizoz --bind` writes for a pair, applied by the real udevadm together with the
// machine's default rules and the shipped rule: at the plug-in of an FTDI chip with that pair
// it loads ftdi_sio and hands it the pair, and it does nothing for a device that merely
// carries the pair (a USB disk, a keyboard) or for a chip with another pair.
#include "driver/bind_rule.hpp"
#include "tests/integration/udev/udevadm_output.hpp"
#include "tests/integration/udev/udevadm_run.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {
namespace {

constexpr driver::UsbPair kPair{0x1209, 0x0001};

struct Case {
    const char* name;
    std::vector<std::uint8_t> descriptors;
    int speedMbps;
    bool handedToFtdiSio;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class BindRule : public UdevRulesTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        UdevRulesTest::SetUp();
        std::ofstream(rules() / driver::bindRuleFileName(kPair)) << driver::bindRuleText(kPair);
    }
};

TEST_P(BindRule, HandsOnlyAnFtdiChipWithThePairToFtdiSio) {
    const Case& c = GetParam();
    const ProcessResult result = addEvent(deviceRecord(c.descriptors, c.speedMbps));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_TRUE(readTheRule(result, driver::bindRuleFileName(kPair))) << result.out << result.err;
    const std::vector<std::string> handed{
        "kmod load ftdi_sio",
        "/bin/sh -c 'echo 1209 0001 > /sys/bus/usb-serial/drivers/ftdi_sio/new_id'"};
    EXPECT_EQ(udevadmRunCommands(result.out),
              c.handedToFtdiSio ? handed : std::vector<std::string>{})
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BindRule,
    testing::Values(
        Case{"FT232R_with_the_pair", chip(ChipType::FT232R, 0x1209, 0x0001), 12, true},
        Case{"FT2232H_with_the_pair", chip(ChipType::FT2232H, 0x1209, 0x0001), 480, true},
        Case{"FT230X_with_the_pair", chip(ChipType::FT230X, 0x1209, 0x0001), 12, true},
        Case{"two_channel_chip_of_FT4232HA_s_release_with_the_pair",
             chip(withRelease(ChipType::FT2232H, 0x3600), 0x1209, 0x0001), 480, true},
        Case{"chip_of_FT232HP_s_release_with_the_pair",
             chip(withRelease(ChipType::FT232H, 0x3300), 0x1209, 0x0001), 480, true},
        Case{"USB_disk_with_the_pair_and_FT4232HA_s_release_number",
             foreignSysfsDescriptors(0x1209, 0x0001, 0x3600, true, true), 480, false},
        Case{"FT232R_with_another_pair", chip(ChipType::FT232R, 0x1209, 0x0002), 12, false},
        Case{"FT232R_at_FTDI_s_own_pair", chip(ChipType::FT232R, 0x0403, 0x6001), 12, false},
        Case{"USB_disk_with_the_pair_and_an_FTDI_release_number",
             foreignSysfsDescriptors(0x1209, 0x0001, 0x0600, true, true), 480, false},
        Case{"keyboard_with_the_pair_and_an_FTDI_release_number",
             otherDevice(0x1209, 0x0001, 0x0600, {{0x03, 0x01, 0x01}}), 12, false},
        Case{"vendor_specific_device_with_the_pair_and_another_release_number",
             otherDevice(0x1209, 0x0001, 0x0100, {{0xff, 0xff, 0xff}}), 12, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator::test

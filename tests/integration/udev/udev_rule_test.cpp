// The shipped udev rule, applied by the real udevadm together with the machine's default rules
// to USB devices that umockdev makes from their sysfs records (the binary "descriptors"
// attribute included, which udev's usb_id builtin reads). The rule must hand FTDI chips to the
// seat user and nothing else.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/udev/udevadm_output.hpp"
#include "tests/integration/udev/udevadm_run.hpp"
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {
namespace {

// One row of the table: the descriptors and the speed make the simulated device, and the last two
// fields are what udevadm has to say about it.
struct Case {
    // Becomes part of the gtest test name through the lambda at the end of the table, so it must
    // be unique and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::uint8_t> descriptors;
    int speedMbps;
    const char* interfaces; // ID_USB_INTERFACES as usb_id reports it
    bool seatUserGetsIt;
};

// gtest finds this by argument-dependent lookup and names the row in a failure instead of dumping
// its bytes.
void PrintTo(const Case& C, std::ostream* Out) {
    *Out << C.name;
}

// SetUp is inherited unchanged, so the shipped rule is the only file in the rules folder.
class UdevRule : public UdevRulesTest, public testing::WithParamInterface<Case> {};

TEST_P(UdevRule, GrantsTheNodeToTheSeatUserOnlyForFtdiSilicon) {
    const Case& c = GetParam();
    const UsbDeviceRecord record = deviceRecord(c.descriptors, c.speedMbps);
    const ProcessResult result = addEvent(record);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // Without this check the rows that expect no access would pass even if udevadm had never read
    // the rule.
    ASSERT_TRUE(readTheRule(result, "70-rarizoz-ftdi.rules")) << result.out << result.err;
    // Shows that usb_id parsed the descriptors as the row intends, so that the tag below is judged
    // for the right kind of device.
    EXPECT_EQ(udevadmProperty(result.out, "ID_USB_INTERFACES"), c.interfaces) << result.out;
    // A device without any tag has no TAGS property; that counts as an empty list, hence as no
    // access.
    const std::string tags = udevadmProperty(result.out, "TAGS").value_or("");
    // The colons on both sides make this match a whole tag: ":uaccess:seat:" has it, a longer tag
    // that merely contains the word does not.
    EXPECT_EQ(tags.find(":uaccess:") != std::string::npos, c.seatUserGetsIt) << "TAGS=" << tags;
}

// The refused rows each share something with a chip. The disks and the keyboard carry release
// numbers such as 0x3600 or 0x0200 but other interface classes; the vendor-specific devices report
// ":ffffff:" like a chip but have release 0x0100 or 0x3400, the latter lying between the granted
// 0x3300 and 0x3600, so a plain range test would fail here. The last row puts a keyboard interface
// beside a vendor-specific one.
INSTANTIATE_TEST_SUITE_P(
    Devices, UdevRule,
    testing::Values(
        Case{"FT232R_at_FTDI_s_own_pair", chip(ChipType::FT232R, 0x0403, 0x6001), 12,
             ":ffffff:", true},
        Case{"FT232R_with_a_maker_s_pair", chip(ChipType::FT232R, 0x1209, 0x0001), 12,
             ":ffffff:", true},
        Case{"FT2232H_with_a_maker_s_pair", chip(ChipType::FT2232H, 0x1209, 0x0002), 480,
             ":ffffff:", true},
        Case{"FT232BM_with_a_maker_s_pair", chip(ChipType::FT232BM, 0xabcd, 0x1234), 12,
             ":ffffff:", true},
        // The newer families: known from the kernel's driver, not yet from a chip here.
        Case{"two_channel_chip_of_FT4232HA_s_release_with_a_maker_s_pair",
             chip(withRelease(ChipType::FT2232H, 0x3600), 0x1209, 0x0003), 480, ":ffffff:", true},
        Case{"four_channel_chip_of_FT4232HA_s_release_with_a_maker_s_pair",
             chip(withRelease(ChipType::FT4232H, 0x3600), 0x1209, 0x0004), 480, ":ffffff:", true},
        Case{"chip_of_FT232HP_s_release_with_a_maker_s_pair",
             chip(withRelease(ChipType::FT232H, 0x3300), 0x1209, 0x0005), 480, ":ffffff:", true},
        Case{"chip_of_FT2233HP_s_release_with_a_maker_s_pair",
             chip(withRelease(ChipType::FT2232H, 0x2800), 0x1209, 0x0006), 480, ":ffffff:", true},
        Case{"USB_disk_with_FT4232HA_s_release_number",
             foreignSysfsDescriptors(0x0781, 0x5567, 0x3600, true, true), 480, ":080650:", false},
        Case{"vendor_specific_device_between_two_release_numbers",
             otherDevice(0x1209, 0x0012, 0x3400, {{0xff, 0xff, 0xff}}), 12, ":ffffff:", false},
        Case{"USB_disk_with_an_FTDI_release_number",
             foreignSysfsDescriptors(0x0781, 0x5567, 0x0200, true, true), 480, ":080650:", false},
        Case{"keyboard_with_an_FTDI_release_number",
             otherDevice(0x413c, 0x2113, 0x0200, {{0x03, 0x01, 0x01}}), 12, ":030101:", false},
        Case{"vendor_specific_device_with_another_release_number",
             otherDevice(0x1209, 0x0010, 0x0100, {{0xff, 0xff, 0xff}}), 12, ":ffffff:", false},
        Case{"vendor_specific_interface_beside_a_keyboard",
             otherDevice(0x1209, 0x0011, 0x0600, {{0xff, 0xff, 0xff}, {0x03, 0x01, 0x01}}), 12,
             ":ffffff:030101:", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::emulator::test

// The shipped udev rule, applied by the real udevadm together with the machine's default rules
// to USB devices that umockdev makes from their sysfs records (the binary "descriptors"
// attribute included, which udev's usb_id builtin reads). The rule must hand FTDI chips to the
// seat user and nothing else.
//
// udevadm reads its rules from fixed places and writes its database under /run/udev, so each
// run gets a private mount namespace: the rule directory of /etc is replaced by one holding
// only this rule, and /run by an empty tmpfs. Nothing of the machine is touched.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/udev/udevadm_output.hpp"
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {
namespace {

struct InterfaceClass {
    std::uint8_t cls;
    std::uint8_t subclass;
    std::uint8_t protocol;
};

// A device that no emulated chip models: one configuration, the given interfaces, each with one
// interrupt IN endpoint.
std::vector<std::uint8_t> otherDevice(std::uint16_t vendorId, std::uint16_t productId,
                                      std::uint16_t bcdDevice,
                                      std::initializer_list<InterfaceClass> interfaces) {
    const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    std::vector<std::uint8_t> out{18,
                                  kDescriptorDevice,
                                  0x00,
                                  0x02,
                                  0,
                                  0,
                                  0,
                                  64,
                                  lo(vendorId),
                                  hi(vendorId),
                                  lo(productId),
                                  hi(productId),
                                  lo(bcdDevice),
                                  hi(bcdDevice),
                                  0,
                                  0,
                                  0,
                                  1};
    const auto count = static_cast<std::uint8_t>(interfaces.size());
    const auto total = static_cast<std::uint16_t>(9 + 16 * interfaces.size());
    out.insert(out.end(),
               {9, kDescriptorConfiguration, lo(total), hi(total), count, 1, 0, 0xA0, 50});
    std::uint8_t number = 0;
    for (const InterfaceClass& c : interfaces) {
        out.insert(out.end(), {9, 0x04, number, 0, 1, c.cls, c.subclass, c.protocol, 0});
        out.insert(out.end(), {7, 0x05, static_cast<std::uint8_t>(0x81 + number), 0x03, 8, 0, 10});
        ++number;
    }
    return out;
}

std::vector<std::uint8_t> chip(ChipType type, std::uint16_t vendorId, std::uint16_t productId) {
    Enumeration enumeration = defaultEnumeration(type);
    enumeration.identity.vendorId = vendorId;
    enumeration.identity.productId = productId;
    return chipSysfsDescriptors(type, enumeration);
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> descriptors;
    int speedMbps;
    const char* interfaces; // ID_USB_INTERFACES as usb_id reports it
    bool seatUserGetsIt;
};

void PrintTo(const Case& C, std::ostream* Out) {
    *Out << C.name;
}

// unshare's options for a private mount namespace: root may make one directly, anyone else
// inside a user namespace of their own.
std::vector<std::string> unshareCommand() {
    if (::geteuid() == 0) {
        return {"unshare", "--mount"};
    }
    return {"unshare", "--mount", "--map-root-user"};
}

class UdevRule : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (runProcess({"udevadm", "--version"}).status != 0) {
            GTEST_SKIP() << "udevadm is not installed (Debian package udev): the rule is not tried";
        }
        std::vector<std::string> probe = unshareCommand();
        probe.push_back("true");
        const ProcessResult namespaced = runProcess(probe);
        ASSERT_EQ(namespaced.status, 0)
            << "cannot make a private mount namespace for udevadm: " << namespaced.err;
        std::filesystem::create_directory(dir_ / "rules.d");
        std::filesystem::copy_file(RARIZOZ_UDEV_RULE, dir_ / "rules.d" / "70-rarizoz-ftdi.rules");
    }

    // udevadm's simulated "add" event for a device made from that record.
    ProcessResult addEvent(const UsbDeviceRecord& record) {
        const auto description = dir_ / "device.umockdev";
        std::ofstream(description) << recordText(record);
        std::vector<std::string> argv{"umockdev-run", "-d", description.string(), "--"};
        for (const std::string& word : unshareCommand()) {
            argv.push_back(word);
        }
        argv.insert(argv.end(),
                    {"sh", "-c",
                     "mount -t tmpfs tmpfs /run && mount --bind \"$0\" /etc/udev/rules.d && "
                     "exec udevadm test --action=add \"$1\"",
                     (dir_ / "rules.d").string(), "/sys" + recordDevicePath(record)});
        return runProcess(argv);
    }

    TempDir dir_;
};

TEST_P(UdevRule, GrantsTheNodeToTheSeatUserOnlyForFtdiSilicon) {
    const Case& c = GetParam();
    UsbDeviceRecord record;
    record.port = 1;
    record.deviceAddress = 2;
    record.speedMbps = c.speedMbps;
    record.descriptors = c.descriptors;

    const ProcessResult result = addEvent(record);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string log = result.out + result.err;
    // The outcome means something only if udevadm read this rule and ran usb_id.
    ASSERT_NE(log.find("Reading rules file: /etc/udev/rules.d/70-rarizoz-ftdi.rules"),
              std::string::npos)
        << log;
    EXPECT_EQ(udevadmProperty(result.out, "ID_USB_INTERFACES"), c.interfaces) << result.out;
    const std::string tags = udevadmProperty(result.out, "TAGS").value_or("");
    EXPECT_EQ(tags.find(":uaccess:") != std::string::npos, c.seatUserGetsIt) << "TAGS=" << tags;
}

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

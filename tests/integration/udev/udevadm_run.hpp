// The real udevadm of this machine on a USB device that umockdev makes from its sysfs record,
// with only the given rules in /etc/udev/rules.d (besides the machine's default rules in
// /usr/lib/udev/rules.d).
//
// udevadm reads its rules from fixed places and writes its database under /run/udev, so each
// run gets a private mount namespace: the rule folder of /etc is replaced by the given one,
// and /run by an empty tmpfs. Nothing of the machine is touched.
#pragma once

#include "tests/integration/emulator/test_support.hpp"
#include "tools/emulator/device_record.hpp"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace rarizoz::emulator::test {

// Why udevadm cannot be tried here; empty when it can. A missing udevadm skips the test, a
// namespace that cannot be made fails it.
std::string udevadmMissing();
std::string privateNamespaceRefused();

// udevadm's simulated "add" event for the device, its output and status.
ProcessResult udevadmTestAdd(const UsbDeviceRecord& record, const std::filesystem::path& rules,
                             const std::filesystem::path& scratch);

// Whether udevadm read that rule file and ran usb_id: what it says of the device means
// something only then.
bool readTheRule(const ProcessResult& result, const std::string& fileName);

// A test with a rules folder of its own that holds the shipped rule; skipped where udevadm is
// not installed, failed where no private mount namespace can be made.
class UdevRulesTest : public testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path rules() const { return dir_ / "rules.d"; }
    // udevadm's simulated "add" event for the device, with the rules folder's rules.
    ProcessResult addEvent(const UsbDeviceRecord& record) {
        return udevadmTestAdd(record, rules(), dir_.path());
    }

    TempDir dir_;
};

// Devices to try rules on.
struct InterfaceClass {
    std::uint8_t cls;
    std::uint8_t subclass;
    std::uint8_t protocol;
};

// A device that no emulated chip models: one configuration, the given interfaces, each with one
// interrupt IN endpoint.
std::vector<std::uint8_t> otherDevice(std::uint16_t vendorId, std::uint16_t productId,
                                      std::uint16_t bcdDevice,
                                      std::initializer_list<InterfaceClass> interfaces);

// An emulated chip's descriptors, at that pair, with the model's release number.
std::vector<std::uint8_t> chip(const ChipModel& model, std::uint16_t vendorId,
                               std::uint16_t productId);

// A record for a device on port 1 of bus 1 with those descriptors.
UsbDeviceRecord deviceRecord(std::vector<std::uint8_t> descriptors, int speedMbps);

} // namespace rarizoz::emulator::test

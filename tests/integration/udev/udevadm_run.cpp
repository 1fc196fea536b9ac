/*
 * Builds USB devices as descriptor bytes and runs `udevadm test` on them inside a umockdev testbed
 * and a private mount namespace. SetUp has to come first: it checks that the tools work and fills
 * the rules folder, which udevadmTestAdd then mounts over /etc/udev/rules.d. A test makes its
 * bytes with chip or otherDevice, wraps them with deviceRecord, and searches the returned output,
 * first with readTheRule.
 */
#include "tests/integration/udev/udevadm_run.hpp"

#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <unistd.h>

#include <fstream>
#include <vector>

namespace rarizoz::emulator::test {

namespace {

// unshare's options for a private mount namespace: root may make one directly, anyone else
// inside a user namespace of their own.
std::vector<std::string> unshareCommand() {
    if (::geteuid() == 0) {
        return {"unshare", "--mount"};
    }
    // Mapping the caller to root in a new user namespace is what lets the mounts in udevadmTestAdd
    // succeed for an ordinary user.
    return {"unshare", "--mount", "--map-root-user"};
}

} // namespace

std::string udevadmMissing() {
    return runProcess({"udevadm", "--version"}).status == 0
               ? std::string()
               : "udevadm is not installed (Debian package udev): the rule is not tried";
}

std::string privateNamespaceRefused() {
    // Tries the same options as the real run on a harmless command, so a refusal shows up here
    // with unshare's own message and not as a rule that failed.
    std::vector<std::string> probe = unshareCommand();
    probe.push_back("true");
    const ProcessResult namespaced = runProcess(probe);
    return namespaced.status == 0
               ? std::string()
               : "cannot make a private mount namespace for udevadm: " + namespaced.err;
}

ProcessResult udevadmTestAdd(const UsbDeviceRecord& record, const std::filesystem::path& rules,
                             const std::filesystem::path& scratch) {
    const auto description = scratch / "device.umockdev";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // umockdev-run reads it.
    std::ofstream(description) << recordText(record);
    std::vector<std::string> argv{"umockdev-run", "-d", description.string(), "--"};
    for (const std::string& word : unshareCommand()) {
        argv.push_back(word);
    }
    // sh takes the words after the script as $0 and $1, here the rules folder and the device's
    // path under /sys, so neither needs quoting inside the script. The && chain keeps udevadm from
    // running on the machine's own rules or /run when a mount fails.
    argv.insert(argv.end(),
                {"sh", "-c",
                 "mount -t tmpfs tmpfs /run && mount --bind \"$0\" /etc/udev/rules.d && "
                 "exec udevadm test --action=add \"$1\"",
                 rules.string(), "/sys" + recordDevicePath(record)});
    return runProcess(argv);
}

void UdevRulesTest::SetUp() {
    if (const std::string missing = udevadmMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::string refused = privateNamespaceRefused();
    ASSERT_TRUE(refused.empty()) << refused;
    std::filesystem::create_directory(rules());
    // The name matters twice: tests look for it through readTheRule, and udev handles rules files
    // in the order of their names.
    std::filesystem::copy_file(RARIZOZ_UDEV_RULE, rules() / "70-rarizoz-ftdi.rules");
}

bool readTheRule(const ProcessResult& result, const std::string& fileName) {
    // The path is the one udevadm sees after the bind mount, not that of the scratch folder. Both
    // streams are searched, so it does not matter which one carries the log.
    return (result.out + result.err).find("Reading rules file: /etc/udev/rules.d/" + fileName) !=
           std::string::npos;
}

std::vector<std::uint8_t> otherDevice(std::uint16_t vendorId, std::uint16_t productId,
                                      std::uint16_t bcdDevice,
                                      std::initializer_list<InterfaceClass> interfaces) {
    // USB descriptors store 16-bit values low byte first: 0x1209 becomes 0x09, 0x12.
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
    // The total covers the 9-byte configuration header and, for each interface, 9 bytes of
    // interface plus 7 of endpoint; two interfaces give 41. It must change with any descriptor
    // added in the loop.
    const auto total = static_cast<std::uint16_t>(9 + 16 * interfaces.size());
    out.insert(out.end(),
               {9, kDescriptorConfiguration, lo(total), hi(total), count, 1, 0, 0xA0, 50});
    std::uint8_t number = 0;
    for (const InterfaceClass& c : interfaces) {
        out.insert(out.end(), {9, 0x04, number, 0, 1, c.cls, c.subclass, c.protocol, 0});
        // Interface 0 gets endpoint address 0x81, interface 1 gets 0x82: the top bit means IN, and
        // counting starts at 1 because endpoint 0 is the control endpoint.
        out.insert(out.end(), {7, 0x05, static_cast<std::uint8_t>(0x81 + number), 0x03, 8, 0, 10});
        ++number;
    }
    return out;
}

std::vector<std::uint8_t> chip(const ChipModel& model, std::uint16_t vendorId,
                               std::uint16_t productId) {
    // Only the pair is replaced; the rest keeps the defaults for the chip type. The whole model
    // goes on to chipSysfsDescriptors, so a release number set on it is not lost.
    Enumeration enumeration = defaultEnumeration(model.type);
    enumeration.identity.vendorId = vendorId;
    enumeration.identity.productId = productId;
    return chipSysfsDescriptors(model, enumeration);
}

UsbDeviceRecord deviceRecord(std::vector<std::uint8_t> descriptors, int speedMbps) {
    UsbDeviceRecord record;
    record.port = 1;
    record.deviceAddress = 2;
    record.speedMbps = speedMbps;
    record.descriptors = std::move(descriptors);
    return record;
}

} // namespace rarizoz::emulator::test

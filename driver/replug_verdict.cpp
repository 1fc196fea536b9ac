/*
 * Judges single snapshots of a device and its interfaces, and keeps no state, so the same
 * questions can be asked again as sysfs changes. arrivalOf picks out the chip, bindingSettled
 * tells whether the drivers are done, and replugVerdict and notServedReason then read the result
 * from the same list of interfaces.
 */
#include "driver/replug_verdict.hpp"

#include <algorithm>

namespace rarizoz::driver {

namespace {

constexpr const char* kFtdiSio = "ftdi_sio";
constexpr const char* kUsbfs = "usbfs";

bool servedChannel(const InterfaceDriver& interface) {
    return interface.driver == kFtdiSio && !interface.ports.empty();
}

} // namespace

Arrival arrivalOf(const AwaitedChip& chip, const UsbDeviceFiles& device) {
    // Comes before the look at the pair: a chip known by its serial is recognised even with a pair
    // no one wrote, which replugVerdict can then report as OtherPair.
    if (chip.bySerial && chip.serial && device.serial == *chip.serial) {
        return Arrival::TheChip;
    }
    // The old pair is let through as well, or a chip that did not keep the write would pass for
    // another device.
    if (!device.pair || (*device.pair != chip.before && *device.pair != chip.after)) {
        return Arrival::OtherDevice;
    }
    if (chip.bySerial) {
        return Arrival::OtherSerial;
    }
    if (device.name != chip.port) {
        return Arrival::OtherPort;
    }
    if (chip.serial && device.serial != *chip.serial) {
        return Arrival::OtherSerial;
    }
    return Arrival::TheChip;
}

ReplugVerdict replugVerdict(const AwaitedChip& chip, UsbPair shown,
                            const std::vector<InterfaceDriver>& interfaces, int channels) {
    if (shown != chip.after) {
        return shown == chip.before ? ReplugVerdict::NotKept : ReplugVerdict::OtherPair;
    }
    // all_of is true for an empty list, hence the separate test. With 2 channels and 1 interface
    // listed, the answer is NotServed.
    const bool served = static_cast<int>(interfaces.size()) >= channels && !interfaces.empty() &&
                        std::all_of(interfaces.begin(), interfaces.end(), servedChannel);
    return served ? ReplugVerdict::Served : ReplugVerdict::NotServed;
}

bool bindingSettled(const std::vector<InterfaceDriver>& interfaces, int channels) {
    if (static_cast<int>(interfaces.size()) < channels || interfaces.empty()) {
        return false;
    }
    return std::all_of(interfaces.begin(), interfaces.end(), [](const InterfaceDriver& i) {
        // Another driver settles a channel without a port; ftdi_sio without one is still on its
        // way.
        return !i.driver.empty() && (i.driver != kFtdiSio || !i.ports.empty());
    });
}

NotServedReason notServedReason(const std::vector<InterfaceDriver>& interfaces) {
    const auto held = [&](auto test) {
        return std::any_of(interfaces.begin(), interfaces.end(), test);
    };
    // Asked first, because usbfs would pass the next test too and be taken for another kernel
    // driver.
    if (held([](const InterfaceDriver& i) { return i.driver == kUsbfs; })) {
        return NotServedReason::Usbfs;
    }
    if (held([](const InterfaceDriver& i) { return !i.driver.empty() && i.driver != kFtdiSio; })) {
        return NotServedReason::OtherDriver;
    }
    return NotServedReason::NoDriver;
}

} // namespace rarizoz::driver

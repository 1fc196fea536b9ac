// The sysfs record of an emulated USB device, as text for
// umockdev_testbed_add_from_string: attributes and udev properties the kernel
// gives a usb_device and each of its usb_interfaces, and its /dev/bus/usb
// node. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rarizoz::emulator {

struct UsbDeviceRecord {
    int busNumber = 1;
    int deviceAddress = 1;
    int port = 0; // 0: the bus's root hub
    int speedMbps = 12;
    std::string manufacturer; // empty strings: the attribute is absent
    std::string product;
    std::string serial;
    // Device descriptor followed by the full configuration descriptor. The
    // numeric attributes (idVendor, bcdDevice, bMaxPower, ...) are taken from it.
    std::vector<std::uint8_t> descriptors;
};

// "/devices/usb1" for the root hub, "/devices/usb1/1-3" for port 3.
std::string recordDevicePath(const UsbDeviceRecord& record);
// "/dev/bus/usb/001/003".
std::string recordNodePath(const UsbDeviceRecord& record);

// The device's interfaces as the kernel names them under it, in the order of
// the configuration descriptor: "/devices/usb1/1-3/1-3:1.0", ... (the
// configuration's value, then the interface number). Only the first
// alternate setting of each counts; a descriptor cut short ends the list.
std::vector<std::string> recordInterfacePaths(const UsbDeviceRecord& record);

// The device's paragraph alone.
std::string recordDeviceText(const UsbDeviceRecord& record);
// One paragraph per interface, in the order of recordInterfacePaths.
std::vector<std::string> recordInterfaceTexts(const UsbDeviceRecord& record);
// The device's paragraph, then one per interface.
std::string recordText(const UsbDeviceRecord& record);

} // namespace rarizoz::emulator

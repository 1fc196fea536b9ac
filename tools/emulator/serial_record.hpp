// The sysfs records ftdi_sio adds under an interface it holds, as text for
// umockdev_testbed_add_from_string: the interface's usb-serial port ttyUSBn,
// and under it the port's tty with its /dev node. Paths are in sysfs without
// the leading /sys, as in device_record.hpp. Pure.
#pragma once

#include <string>
#include <string_view>

namespace rarizoz::emulator {

// The kernel's major number of the ttyUSB devices.
inline constexpr int kTtyUsbMajor = 188;

// "ttyUSB0" for 0.
std::string ttyName(int number);
// The port under the interface: "/devices/usb1/1-1/1-1:1.0/ttyUSB0".
std::string serialPortPath(const std::string& interfacePath, int number);
// The port's tty: "/devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0".
std::string serialTtyPath(const std::string& interfacePath, int number);

// The port device as the kernel adds it, before its driver takes it: the
// usb-serial subsystem and its port number within the interface (ftdi_sio
// makes one port of each interface, so 0).
std::string serialPortRecord(const std::string& interfacePath, int number);
// The tty of the port: subsystem tty, major 188, minor n, node /dev/ttyUSBn.
std::string serialTtyRecord(const std::string& interfacePath, int number);

// The target of a driver link in that device's folder, relative, so that it
// leads to the driver's folder inside the testbed whether it is read through
// the preload (/sys/...) or from outside (<root>/sys/...): from
// "/devices/usb1/1-1/1-1:1.0" to "/sys/bus/usb/drivers/ftdi_sio" it is
// "../../../../bus/usb/drivers/ftdi_sio".
std::string driverLinkTarget(const std::string& devicePath, std::string_view driverFolder);

// A uevent file's text (KEY=VALUE lines) with DRIVER set to that driver, or
// without DRIVER for an empty one; every other line kept as it was.
std::string withDriverProperty(std::string_view uevent, std::string_view driver);

} // namespace rarizoz::emulator

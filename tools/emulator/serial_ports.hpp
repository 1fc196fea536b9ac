// The serial ports ftdi_sio makes of the interfaces it holds, in the
// testbed's sysfs and /dev with the kernel's uevents: the interface's driver
// link, its usb-serial port ttyUSBn with the port's tty and /dev/ttyUSBn,
// each ttyUSB number the lowest one free on the bus. Not thread-safe: the
// bus's mutex guards it.
#pragma once

#include "tools/emulator/testbed.hpp"

#include <map>
#include <optional>
#include <string>

namespace rarizoz::emulator {

class SerialPorts {
public:
    explicit SerialPorts(Testbed& testbed) : testbed_(testbed) {}

    // ftdi_sio takes the interface ("/devices/usb1/1-1/1-1:1.0"): "add" for
    // its port and the port's tty, then "bind" for the port and for the
    // interface, each once sysfs shows it. Nothing for an interface it holds
    // already. Throws EmulatorError when the testbed refuses the records.
    void bind(const std::string& interfacePath);
    // ftdi_sio lets go of the interface: "remove" for the tty, "unbind" and
    // "remove" for the port, "unbind" for the interface, and its ttyUSB number
    // is free again. Nothing for an interface it does not hold.
    void unbind(const std::string& interfacePath);

    // The interface's ttyUSB number while ftdi_sio holds it.
    std::optional<int> ttyNumber(const std::string& interfacePath) const;

private:
    int freeNumber() const;
    // The device's driver link and DRIVER property, set or (for an empty
    // driver folder) taken away.
    void setDriver(const std::string& devicePath, std::string_view driverFolder);
    std::string inRoot(const std::string& sysfsPath) const { return testbed_.root() + sysfsPath; }

    Testbed& testbed_;
    std::map<std::string, int> ports_; // interface path -> ttyUSB number
};

} // namespace rarizoz::emulator

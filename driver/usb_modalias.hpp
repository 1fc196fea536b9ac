// The name a USB interface gives for module loading, as the kernel writes it into the
// interface's uevent (MODALIAS) and its sysfs `modalias`: modprobe and udev load every module
// one of whose aliases matches it. Pure.
#pragma once

#include "driver/usb_pair.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace rarizoz::driver {

// What of a device and one of its interfaces the name holds.
struct UsbInterfaceIds {
    UsbPair pair;
    std::uint16_t bcdDevice = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceSubClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::uint8_t interfaceNumber = 0;
};

// "usb:v0403p6001d0600dc00dsc00dp00icFFiscFFipFFin00": upper-case hexadecimal digits.
std::string usbModalias(const UsbInterfaceIds& ids);

// The interfaces of an FTDI chip at that pair and release: FTDI's silicon reports no device
// class and one vendor-specific interface (class, subclass and protocol 0xFF) per channel,
// numbered from 0, whatever its EEPROM holds.
std::vector<UsbInterfaceIds> ftdiChipInterfaces(UsbPair pair, std::uint16_t bcdDevice,
                                                int channels);

} // namespace rarizoz::driver

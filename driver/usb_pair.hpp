// A USB Vendor ID and Product ID, as the kernel's drivers and udev rules name them. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rarizoz::driver {

struct UsbPair {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const UsbPair&, const UsbPair&) = default;
};

// "VVVV:PPPP": exactly four hexadecimal digits on each side, either case.
std::optional<UsbPair> parseUsbPair(std::string_view text);

// "1209:0001", lower-case as sysfs writes the IDs.
std::string pairText(UsbPair pair);
// "1209 0001", as a driver's new_id and remove_id take it.
std::string driverIdText(UsbPair pair);

// FTDI's own pairs, which ftdi_sio takes without being told: 0403 with 6001, 6010, 6011, 6014
// or 6015.
bool ftdiSioTakesByItself(UsbPair pair);

} // namespace rarizoz::driver

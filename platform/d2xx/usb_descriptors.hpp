// The binary descriptors a USB device shows in sysfs (`descriptors`): the
// device descriptor, then its configuration descriptors. Pure parsing; the
// bytes come from the device, so every length in them is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rarizoz::d2xx {

struct UsbEndpoint {
    std::uint8_t address = 0;
    std::uint8_t attributes = 0; // bits 0-1: transfer type, 2 = bulk
};

struct UsbInterface {
    std::uint8_t number = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0;
    std::vector<UsbEndpoint> endpoints;
};

struct UsbDescriptors {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t serialStringIndex = 0;
    // Interfaces of the first configuration, every alternate setting.
    std::vector<UsbInterface> interfaces;
};

// Nothing when the device descriptor is missing or short, or the first
// configuration is cut off, malformed, or declares endpoints it lacks.
std::optional<UsbDescriptors> parseUsbDescriptors(std::span<const std::uint8_t> bytes);

// FTDI's layout: interfaces 0..n-1 (alternate setting 0), each
// vendor-specific with exactly one bulk IN endpoint 0x81 + 2i and one bulk OUT
// endpoint 0x02 + 2i. Returns n, or 0 when the interfaces differ from it.
int ftdiInterfaceCount(const UsbDescriptors& descriptors);

} // namespace rarizoz::d2xx

#include "platform/d2xx/usb_descriptors.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

namespace {

constexpr std::uint8_t kDeviceDescriptor = 1;
constexpr std::uint8_t kConfigurationDescriptor = 2;
constexpr std::uint8_t kInterfaceDescriptor = 4;
constexpr std::uint8_t kEndpointDescriptor = 5;
constexpr std::size_t kDeviceDescriptorSize = 18;
constexpr std::size_t kConfigurationDescriptorSize = 9;
constexpr std::size_t kInterfaceDescriptorSize = 9;
constexpr std::size_t kEndpointDescriptorSize = 7;
constexpr std::uint8_t kVendorSpecificClass = 0xFF;
constexpr std::uint8_t kBulkTransfer = 2;

struct PendingInterface {
    UsbInterface interface;
    std::size_t declaredEndpoints = 0;
};

} // namespace

std::optional<UsbDescriptors> parseUsbDescriptors(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kDeviceDescriptorSize || bytes[0] < kDeviceDescriptorSize ||
        bytes[1] != kDeviceDescriptor) {
        return std::nullopt;
    }
    UsbDescriptors result;
    result.vendorId = readLe16(bytes, 8);
    result.productId = readLe16(bytes, 10);
    result.bcdDevice = readLe16(bytes, 12);
    result.serialStringIndex = bytes[16];

    std::size_t pos = bytes[0];
    if (pos + kConfigurationDescriptorSize > bytes.size() ||
        bytes[pos] < kConfigurationDescriptorSize || bytes[pos + 1] != kConfigurationDescriptor) {
        return std::nullopt;
    }
    const std::size_t totalLength = readLe16(bytes, pos + 2);
    if (totalLength < bytes[pos] || pos + totalLength > bytes.size()) {
        return std::nullopt;
    }
    const std::size_t end = pos + totalLength;
    pos += bytes[pos];

    std::vector<PendingInterface> pending;
    while (pos < end) {
        if (end - pos < 2) {
            return std::nullopt;
        }
        const std::size_t length = bytes[pos];
        const std::uint8_t type = bytes[pos + 1];
        if (length < 2 || length > end - pos) {
            return std::nullopt;
        }
        if (type == kInterfaceDescriptor) {
            if (length < kInterfaceDescriptorSize) {
                return std::nullopt;
            }
            PendingInterface next;
            next.interface.number = bytes[pos + 2];
            next.interface.alternateSetting = bytes[pos + 3];
            next.declaredEndpoints = bytes[pos + 4];
            next.interface.interfaceClass = bytes[pos + 5];
            pending.push_back(std::move(next));
        } else if (type == kEndpointDescriptor) {
            if (length < kEndpointDescriptorSize || pending.empty()) {
                return std::nullopt;
            }
            pending.back().interface.endpoints.push_back({bytes[pos + 2], bytes[pos + 3]});
        }
        pos += length;
    }

    for (auto& entry : pending) {
        if (entry.interface.endpoints.size() != entry.declaredEndpoints) {
            return std::nullopt;
        }
        result.interfaces.push_back(std::move(entry.interface));
    }
    return result;
}

int ftdiInterfaceCount(const UsbDescriptors& descriptors) {
    std::vector<const UsbInterface*> primary;
    for (const auto& interface : descriptors.interfaces) {
        if (interface.alternateSetting == 0) {
            primary.push_back(&interface);
        }
    }
    std::sort(primary.begin(), primary.end(),
              [](const UsbInterface* a, const UsbInterface* b) { return a->number < b->number; });
    if (primary.empty()) {
        return 0;
    }
    for (std::size_t i = 0; i < primary.size(); ++i) {
        const UsbInterface& interface = *primary[i];
        if (interface.number != i || interface.interfaceClass != kVendorSpecificClass ||
            interface.endpoints.size() != 2) {
            return 0;
        }
        const auto in = static_cast<std::uint8_t>(0x81 + 2 * i);
        const auto out = static_cast<std::uint8_t>(0x02 + 2 * i);
        const auto isBulk = [](const UsbEndpoint& e) {
            return (e.attributes & 0x03) == kBulkTransfer;
        };
        const auto has = [&](std::uint8_t address) {
            return std::any_of(
                interface.endpoints.begin(), interface.endpoints.end(),
                [&](const UsbEndpoint& e) { return e.address == address && isBulk(e); });
        };
        if (!has(in) || !has(out)) {
            return 0;
        }
    }
    return static_cast<int>(primary.size());
}

} // namespace rarizoz::d2xx

#include "tools/emulator/usb_descriptors.hpp"

#include "tools/emulator/usb_strings.hpp"

namespace rarizoz::emulator {

namespace {

constexpr std::uint16_t kUsb20 = 0x0200;
constexpr std::uint8_t kVendorSpecificClass = 0xFF;
constexpr std::uint8_t kBulk = 0x02;

void push16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

struct DeviceFields {
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceProtocol = 0;
    std::uint8_t maxPacketSize0 = 8;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0;
    std::uint8_t manufacturer = 0;
    std::uint8_t product = 0;
    std::uint8_t serial = 0;
};

std::vector<std::uint8_t> deviceDescriptor(const DeviceFields& fields) {
    std::vector<std::uint8_t> out{18, kDescriptorDevice};
    push16(out, kUsb20);
    out.push_back(fields.deviceClass);
    out.push_back(0); // subclass
    out.push_back(fields.deviceProtocol);
    out.push_back(fields.maxPacketSize0);
    push16(out, fields.vendorId);
    push16(out, fields.productId);
    push16(out, fields.bcdDevice);
    out.push_back(fields.manufacturer);
    out.push_back(fields.product);
    out.push_back(fields.serial);
    out.push_back(1); // configurations
    return out;
}

void pushConfigurationHeader(std::vector<std::uint8_t>& out, std::uint8_t interfaces,
                             std::uint8_t attributes, std::uint8_t maxPower) {
    out.insert(out.end(),
               {9, kDescriptorConfiguration, 0, 0, interfaces, 1, 0, attributes, maxPower});
}

void finishConfiguration(std::vector<std::uint8_t>& config) {
    const auto total = static_cast<std::uint16_t>(config.size());
    config[2] = static_cast<std::uint8_t>(total & 0xFF);
    config[3] = static_cast<std::uint8_t>(total >> 8);
}

void pushInterface(std::vector<std::uint8_t>& out, std::uint8_t number, std::uint8_t endpoints,
                   std::uint8_t cls, std::uint8_t subclass, std::uint8_t protocol,
                   std::uint8_t name) {
    out.insert(out.end(), {9, 0x04, number, 0, endpoints, cls, subclass, protocol, name});
}

void pushEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint8_t attributes,
                  std::uint16_t maxPacket, std::uint8_t interval) {
    out.insert(out.end(), {7, 0x05, address, attributes});
    push16(out, maxPacket);
    out.push_back(interval);
}

} // namespace

bool chipHighSpeed(ChipType type) {
    return type == ChipType::FT2232H || type == ChipType::FT4232H || type == ChipType::FT232H;
}

std::uint8_t chipInEndpoint(int channel) {
    return static_cast<std::uint8_t>(0x81 + 2 * channel);
}

std::uint8_t chipOutEndpoint(int channel) {
    return static_cast<std::uint8_t>(0x02 + 2 * channel);
}

std::uint16_t chipBulkPacketSize(ChipType type) {
    return chipHighSpeed(type) ? 512 : 64;
}

std::uint8_t manufacturerIndex(const ChipIdentity& identity) {
    return identity.manufacturer.empty() ? 0 : kStringManufacturer;
}

std::uint8_t productIndex(const ChipIdentity& identity) {
    return identity.description.empty() ? 0 : kStringProduct;
}

std::uint8_t serialIndex(const ChipIdentity& identity) {
    return identity.serial.empty() ? 0 : kStringSerial;
}

std::vector<std::uint8_t> chipDeviceDescriptor(const ChipModel& model,
                                               const Enumeration& enumeration) {
    const auto& identity = enumeration.identity;
    DeviceFields fields;
    fields.maxPacketSize0 = chipHighSpeed(model.type) ? 64 : 8;
    fields.vendorId = identity.vendorId;
    fields.productId = identity.productId;
    fields.bcdDevice = modelBcdDevice(model);
    fields.manufacturer = manufacturerIndex(identity);
    fields.product = productIndex(identity);
    fields.serial = serialIndex(identity);
    return deviceDescriptor(fields);
}

std::vector<std::uint8_t> chipConfigurationDescriptor(ChipType type,
                                                      const Enumeration& enumeration) {
    const int channels = chipChannels(type);
    std::vector<std::uint8_t> config;
    pushConfigurationHeader(config, static_cast<std::uint8_t>(channels),
                            enumeration.configAttributes, enumeration.maxPower);
    for (int channel = 0; channel < channels; ++channel) {
        pushInterface(config, static_cast<std::uint8_t>(channel), 2, kVendorSpecificClass,
                      kVendorSpecificClass, kVendorSpecificClass,
                      productIndex(enumeration.identity));
        pushEndpoint(config, chipInEndpoint(channel), kBulk, chipBulkPacketSize(type), 0);
        pushEndpoint(config, chipOutEndpoint(channel), kBulk, chipBulkPacketSize(type), 0);
    }
    finishConfiguration(config);
    return config;
}

std::optional<std::vector<std::uint8_t>> chipDeviceQualifier(ChipType type) {
    if (!chipHighSpeed(type)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out{10, kDescriptorDeviceQualifier};
    push16(out, kUsb20);
    out.insert(out.end(), {0, 0, 0, 64, 1, 0});
    return out;
}

std::optional<std::vector<std::uint8_t>> chipStringDescriptor(const ChipIdentity& identity,
                                                              std::uint8_t index) {
    if (index == 0) {
        return std::vector<std::uint8_t>{4, kDescriptorString, 0x09, 0x04};
    }
    const std::string* text = nullptr;
    if (index == manufacturerIndex(identity)) {
        text = &identity.manufacturer;
    } else if (index == productIndex(identity)) {
        text = &identity.description;
    } else if (index == serialIndex(identity)) {
        text = &identity.serial;
    }
    if (text == nullptr) {
        return std::nullopt;
    }
    return stringDescriptor(utf8ToUtf16Lossy(*text));
}

std::vector<std::uint8_t> chipSysfsDescriptors(const ChipModel& model,
                                               const Enumeration& enumeration) {
    auto out = chipDeviceDescriptor(model, enumeration);
    const auto config = chipConfigurationDescriptor(model.type, enumeration);
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

std::vector<std::uint8_t> rootHubSysfsDescriptors() {
    DeviceFields fields;
    fields.deviceClass = 0x09;
    fields.deviceProtocol = 0x01; // single transaction translator
    fields.maxPacketSize0 = 64;
    fields.vendorId = 0x1d6b;
    fields.productId = 0x0002;
    fields.bcdDevice = 0x0601;
    fields.manufacturer = 3;
    fields.product = 2;
    fields.serial = 1;
    auto out = deviceDescriptor(fields);
    std::vector<std::uint8_t> config;
    pushConfigurationHeader(config, 1, 0xE0, 0);
    pushInterface(config, 0, 1, 0x09, 0, 0, 0);
    pushEndpoint(config, 0x81, 0x03, 4, 12);
    finishConfiguration(config);
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

std::vector<std::uint8_t> foreignSysfsDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                                  std::uint16_t bcdDevice, bool hasProduct,
                                                  bool hasSerial) {
    DeviceFields fields;
    fields.maxPacketSize0 = 64;
    fields.vendorId = vendorId;
    fields.productId = productId;
    fields.bcdDevice = bcdDevice;
    fields.product = hasProduct ? kStringProduct : 0;
    fields.serial = hasSerial ? kStringSerial : 0;
    auto out = deviceDescriptor(fields);
    std::vector<std::uint8_t> config;
    pushConfigurationHeader(config, 1, 0x80, 50);
    pushInterface(config, 0, 2, 0x08, 0x06, 0x50, 0); // mass storage, SCSI, bulk-only
    pushEndpoint(config, 0x81, kBulk, 64, 0);
    pushEndpoint(config, 0x02, kBulk, 64, 0);
    finishConfiguration(config);
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

} // namespace rarizoz::emulator

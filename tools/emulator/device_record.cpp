#include "tools/emulator/device_record.hpp"

#include <cstdio>

namespace rarizoz::emulator {

namespace {

std::string hex4(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04x", value & 0xFFFF);
    return buffer;
}

std::string hex2(unsigned value) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", value & 0xFF);
    return buffer;
}

std::string threeDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03d", value & 0xFFF);
    return buffer;
}

// umockdev unescapes attribute values with g_strcompress; escaping every
// byte outside printable ASCII keeps the record valid for its UTF-8 regexes.
std::string escapeAttribute(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", byte);
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const auto byte : bytes) {
        out += hex2(byte);
    }
    return out;
}

unsigned le16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8);
}

void attribute(std::string& out, const std::string& name, const std::string& value) {
    // Every sysfs text value ends in a newline.
    out += "A: " + name + "=" + escapeAttribute(value) + "\\n\n";
}

struct InterfaceFields {
    unsigned number;
    unsigned endpoints;
    unsigned cls;
    unsigned subclass;
    unsigned protocol;
    unsigned name; // string index
};

constexpr std::size_t kConfigOffset = 18;
constexpr std::uint8_t kInterfaceDescriptor = 0x04;

// The interface descriptors of alternate setting 0 in the configuration after the device
// descriptor, each read only where it lies whole inside the bytes.
std::vector<InterfaceFields> interfacesOf(const std::vector<std::uint8_t>& d) {
    std::vector<InterfaceFields> found;
    std::size_t at = kConfigOffset;
    while (at + 1 < d.size()) {
        const std::size_t length = d[at];
        if (length < 2 || at + length > d.size()) {
            break;
        }
        if (d[at + 1] == kInterfaceDescriptor && length >= 9 && d[at + 3] == 0) {
            found.push_back({d[at + 2], d[at + 4], d[at + 5], d[at + 6], d[at + 7], d[at + 8]});
        }
        at += length;
    }
    return found;
}

unsigned configurationValue(const std::vector<std::uint8_t>& d) {
    return d.size() > kConfigOffset + 5 ? d[kConfigOffset + 5] : 1;
}

std::string interfacePath(const UsbDeviceRecord& record, unsigned config, unsigned number) {
    // The root hub's interfaces are named after port 0 of its bus.
    const std::string name = std::to_string(record.busNumber) + "-" + std::to_string(record.port);
    return recordDevicePath(record) + "/" + name + ":" + std::to_string(config) + "." +
           std::to_string(number);
}

// The string the interface's iInterface names: the emulated devices name only their product.
std::string interfaceString(const UsbDeviceRecord& record, unsigned index) {
    return index != 0 && record.descriptors.size() > 15 && index == record.descriptors[15]
               ? record.product
               : std::string();
}

std::string interfaceText(const UsbDeviceRecord& record, unsigned config,
                          const InterfaceFields& f) {
    const auto& d = record.descriptors;
    char modalias[96];
    std::snprintf(modalias, sizeof modalias,
                  "usb:v%04Xp%04Xd%04Xdc%02Xdsc%02Xdp%02Xic%02Xisc%02Xip%02Xin%02X", le16(d, 8),
                  le16(d, 10), le16(d, 12), d[4], d[5], d[6], f.cls, f.subclass, f.protocol,
                  f.number);
    char product[32];
    std::snprintf(product, sizeof product, "%x/%x/%x", le16(d, 8), le16(d, 10), le16(d, 12));
    char type[32];
    std::snprintf(type, sizeof type, "%u/%u/%u", d[4], d[5], d[6]);
    char interface[32];
    std::snprintf(interface, sizeof interface, "%u/%u/%u", f.cls, f.subclass, f.protocol);

    std::string out = "P: " + interfacePath(record, config, f.number) + "\n";
    out += "E: SUBSYSTEM=usb\n";
    out += "E: DEVTYPE=usb_interface\n";
    out += std::string("E: PRODUCT=") + product + "\n";
    out += std::string("E: TYPE=") + type + "\n";
    out += std::string("E: INTERFACE=") + interface + "\n";
    out += std::string("E: MODALIAS=") + modalias + "\n";
    attribute(out, "bInterfaceNumber", hex2(f.number));
    char alternate[8];
    std::snprintf(alternate, sizeof alternate, "%2u", 0u);
    attribute(out, "bAlternateSetting", alternate);
    attribute(out, "bNumEndpoints", hex2(f.endpoints));
    attribute(out, "bInterfaceClass", hex2(f.cls));
    attribute(out, "bInterfaceSubClass", hex2(f.subclass));
    attribute(out, "bInterfaceProtocol", hex2(f.protocol));
    attribute(out, "modalias", modalias);
    attribute(out, "supports_autosuspend", "1");
    attribute(out, "authorized", "1");
    if (const std::string name = interfaceString(record, f.name); !name.empty()) {
        attribute(out, "interface", name);
    }
    return out;
}

} // namespace

std::string recordDevicePath(const UsbDeviceRecord& record) {
    const std::string bus = std::to_string(record.busNumber);
    std::string path = "/devices/usb" + bus;
    if (record.port != 0) {
        path += "/" + bus + "-" + std::to_string(record.port);
    }
    return path;
}

std::string recordNodePath(const UsbDeviceRecord& record) {
    return "/dev/bus/usb/" + threeDigits(record.busNumber) + "/" +
           threeDigits(record.deviceAddress);
}

std::string recordDeviceText(const UsbDeviceRecord& record) {
    const auto& d = record.descriptors;
    const unsigned vendorId = le16(d, 8);
    const unsigned productId = le16(d, 10);
    const unsigned bcdDevice = le16(d, 12);
    const unsigned bcdUsb = le16(d, 2);
    const std::size_t config = 18;
    const std::string node = recordNodePath(record);

    std::string out = "P: " + recordDevicePath(record) + "\n";
    out += "N: " + node.substr(5) + "\n";
    out += "E: SUBSYSTEM=usb\n";
    out += "E: DEVTYPE=usb_device\n";
    out += "E: DRIVER=usb\n";
    out += "E: DEVNAME=" + node + "\n";
    out += "E: BUSNUM=" + threeDigits(record.busNumber) + "\n";
    out += "E: DEVNUM=" + threeDigits(record.deviceAddress) + "\n";
    // The kernel writes these in lower-case hex without leading zeros.
    char product[32];
    std::snprintf(product, sizeof product, "%x/%x/%x", vendorId, productId, bcdDevice);
    out += std::string("E: PRODUCT=") + product + "\n";
    char type[32];
    std::snprintf(type, sizeof type, "%u/%u/%u", d[4], d[5], d[6]);
    out += std::string("E: TYPE=") + type + "\n";

    attribute(out, "idVendor", hex4(vendorId));
    attribute(out, "idProduct", hex4(productId));
    attribute(out, "bcdDevice", hex4(bcdDevice));
    if (!record.manufacturer.empty()) {
        attribute(out, "manufacturer", record.manufacturer);
    }
    if (!record.product.empty()) {
        attribute(out, "product", record.product);
    }
    if (!record.serial.empty()) {
        attribute(out, "serial", record.serial);
    }
    attribute(out, "busnum", std::to_string(record.busNumber));
    attribute(out, "devnum", std::to_string(record.deviceAddress));
    attribute(out, "devpath", std::to_string(record.port));
    attribute(out, "speed", std::to_string(record.speedMbps));
    char version[16];
    std::snprintf(version, sizeof version, "%2x.%02x", bcdUsb >> 8, bcdUsb & 0xFF);
    attribute(out, "version", version);
    attribute(out, "bDeviceClass", hex2(d[4]));
    attribute(out, "bDeviceSubClass", hex2(d[5]));
    attribute(out, "bDeviceProtocol", hex2(d[6]));
    attribute(out, "bMaxPacketSize0", std::to_string(d[7]));
    attribute(out, "bNumConfigurations", std::to_string(d[17]));
    attribute(out, "bConfigurationValue", std::to_string(d[config + 5]));
    char interfaces[8];
    std::snprintf(interfaces, sizeof interfaces, "%2u", d[config + 4]);
    attribute(out, "bNumInterfaces", interfaces);
    attribute(out, "bmAttributes", hex2(d[config + 7]));
    attribute(out, "bMaxPower", std::to_string(2 * d[config + 8]) + "mA");
    attribute(out, "maxchild", d[4] == 0x09 ? "1" : "0");
    attribute(out, "authorized", "1");
    attribute(out, "removable", record.port == 0 ? "unknown" : "removable");
    out += "H: descriptors=" + hexBytes(record.descriptors) + "\n";
    return out;
}

std::vector<std::string> recordInterfaceTexts(const UsbDeviceRecord& record) {
    std::vector<std::string> texts;
    const unsigned value = configurationValue(record.descriptors);
    for (const InterfaceFields& f : interfacesOf(record.descriptors)) {
        texts.push_back(interfaceText(record, value, f));
    }
    return texts;
}

std::string recordText(const UsbDeviceRecord& record) {
    std::string out = recordDeviceText(record);
    for (const std::string& interface : recordInterfaceTexts(record)) {
        out += "\n" + interface;
    }
    return out;
}

std::vector<std::string> recordInterfacePaths(const UsbDeviceRecord& record) {
    std::vector<std::string> paths;
    const unsigned value = configurationValue(record.descriptors);
    for (const InterfaceFields& f : interfacesOf(record.descriptors)) {
        paths.push_back(interfacePath(record, value, f.number));
    }
    return paths;
}

} // namespace rarizoz::emulator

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

std::string recordText(const UsbDeviceRecord& record) {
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

} // namespace rarizoz::emulator

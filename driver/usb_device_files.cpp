#include "driver/usb_device_files.hpp"

#include "driver/usb_device_name.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace rarizoz::driver {

namespace {

namespace fs = std::filesystem;

// A string descriptor holds at most 126 UTF-16 units, three UTF-8 bytes each at most.
constexpr std::size_t kAttributeLimit = 512;

// The attribute's first line, at most kAttributeLimit bytes of it; empty when it is missing.
std::string attribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, kAttributeLimit> buffer{};
    in.read(buffer.data(), buffer.size());
    std::string text(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (const std::size_t end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

std::optional<std::uint16_t> hexId(const std::string& text) {
    if (text.size() != 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

} // namespace

std::optional<UsbDeviceFiles> readUsbDeviceFiles(const fs::path& sysfs, std::string_view name) {
    if (!isUsbDeviceName(name)) {
        return std::nullopt;
    }
    const fs::path device = sysfs / "bus/usb/devices" / std::string(name);
    std::error_code error;
    if (!fs::is_directory(device, error)) {
        return std::nullopt;
    }
    UsbDeviceFiles files;
    files.name = std::string(name);
    const std::optional<std::uint16_t> vendorId = hexId(attribute(device / "idVendor"));
    const std::optional<std::uint16_t> productId = hexId(attribute(device / "idProduct"));
    if (vendorId && productId) {
        files.pair = UsbPair{*vendorId, *productId};
    }
    files.serial = attribute(device / "serial");
    files.product = attribute(device / "product");
    return files;
}

std::vector<std::string> devicesWithSerial(const fs::path& sysfs, std::string_view serial) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(sysfs / "bus/usb/devices", error)) {
        const std::string name = entry.path().filename().string();
        if (isUsbDeviceName(name) && attribute(entry.path() / "serial") == serial) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace rarizoz::driver

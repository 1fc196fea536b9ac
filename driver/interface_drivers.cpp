/*
 * Walks one device's folder in sysfs and joins, for each interface folder in it, the number, the
 * driver's name and the serial ports. An interface whose number cannot be read is left out, while
 * one without a driver or ports stays in the list with those fields empty.
 */
#include "driver/interface_drivers.hpp"

#include "driver/usb_device_name.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace rarizoz::driver {

namespace {

namespace fs = std::filesystem;

std::optional<int> interfaceNumber(const fs::path& interface) {
    std::ifstream file(interface / "bInterfaceNumber");
    std::string text;
    if (!(file >> text) || text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    // sysfs writes the number in hexadecimal: "0a" gives 10. The test above leaves one or two hex
    // digits, so stoi cannot throw here and the result stays within 0 to 255.
    return std::stoi(text, nullptr, 16);
}

std::string driverOf(const fs::path& interface) {
    std::error_code error;
    // "driver" is a link to the driver's folder, whose last component is the name. Without a
    // driver there is no link, and the error gives the empty string.
    const fs::path target = fs::read_symlink(interface / "driver", error);
    return error ? std::string() : target.filename().string();
}

// Every tty the kernel made for the interface: under a port device of its own
// (usb-serial: INTERFACE/ttyUSB0/tty/ttyUSB0) or straight under it (cdc-acm: INTERFACE/tty).
std::vector<std::string> portsOf(const fs::path& interface) {
    std::vector<fs::path> ttyFolders{interface / "tty"};
    std::error_code error;
    for (const fs::directory_entry& child : fs::directory_iterator(interface, error)) {
        // Links such as "driver" and "subsystem" are passed over, as they lead out of the
        // interface's own folder.
        if (!child.is_symlink(error) && child.is_directory(error)) {
            ttyFolders.push_back(child.path() / "tty");
        }
    }
    std::vector<std::string> ports;
    for (const fs::path& folder : ttyFolders) {
        // Most children have no "tty" folder; the iterator then starts at its end and the loop
        // body does not run.
        for (const fs::directory_entry& tty : fs::directory_iterator(folder, error)) {
            if (tty.is_directory(error)) {
                ports.push_back("/dev/" + tty.path().filename().string());
            }
        }
    }
    // The order is that of text, not of numbers: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace

std::optional<std::vector<InterfaceDriver>> interfaceDrivers(const fs::path& sysfs,
                                                             std::string_view deviceName) {
    if (!isUsbDeviceName(deviceName)) {
        return std::nullopt;
    }
    const fs::path device = sysfs / "bus/usb/devices" / std::string(deviceName);
    std::error_code error;
    if (!fs::is_directory(device, error)) {
        return std::nullopt;
    }
    // An interface is named after its device: "1-3:1.0".
    const std::string prefix = std::string(deviceName) + ":";
    std::vector<InterfaceDriver> interfaces;
    for (const fs::directory_entry& child : fs::directory_iterator(device, error)) {
        const std::string name = child.path().filename().string();
        // The colon in the prefix keeps apart what else lies in the folder: for a hub "1-1", the
        // device "1-1.2" below it does not match, but "1-1:1.0" does.
        if (name.rfind(prefix, 0) != 0 || !child.is_directory(error)) {
            continue;
        }
        const std::optional<int> number = interfaceNumber(child.path());
        if (!number) {
            continue;
        }
        interfaces.push_back({*number, driverOf(child.path()), portsOf(child.path())});
    }
    // A directory is listed in no fixed order, so the order of the numbers has to be made here.
    std::sort(
        interfaces.begin(), interfaces.end(),
        [](const InterfaceDriver& a, const InterfaceDriver& b) { return a.number < b.number; });
    return interfaces;
}

} // namespace rarizoz::driver

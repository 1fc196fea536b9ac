#include "tools/emulator/serial_record.hpp"

#include <filesystem>

namespace rarizoz::emulator {

std::string ttyName(int number) {
    return "ttyUSB" + std::to_string(number);
}

std::string serialPortPath(const std::string& interfacePath, int number) {
    return interfacePath + "/" + ttyName(number);
}

std::string serialTtyPath(const std::string& interfacePath, int number) {
    return serialPortPath(interfacePath, number) + "/tty/" + ttyName(number);
}

std::string serialPortRecord(const std::string& interfacePath, int number) {
    std::string out = "P: " + serialPortPath(interfacePath, number) + "\n";
    out += "E: SUBSYSTEM=usb-serial\n";
    out += "A: port_number=0\\n\n";
    return out;
}

std::string serialTtyRecord(const std::string& interfacePath, int number) {
    const std::string minor = std::to_string(number);
    std::string out = "P: " + serialTtyPath(interfacePath, number) + "\n";
    out += "E: SUBSYSTEM=tty\n";
    out += "E: DEVNAME=/dev/" + ttyName(number) + "\n";
    out += "E: MAJOR=" + std::to_string(kTtyUsbMajor) + "\n";
    out += "E: MINOR=" + minor + "\n";
    out += "A: dev=" + std::to_string(kTtyUsbMajor) + ":" + minor + "\\n\n";
    return out;
}

std::string driverLinkTarget(const std::string& devicePath, std::string_view driverFolder) {
    const std::filesystem::path from = std::filesystem::path("/sys") / devicePath.substr(1);
    return std::filesystem::path(driverFolder).lexically_relative(from).string();
}

std::string withDriverProperty(std::string_view uevent, std::string_view driver) {
    std::string out;
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        const std::string_view line = uevent.substr(0, end);
        uevent.remove_prefix(end == std::string_view::npos ? uevent.size() : end + 1);
        if (line.rfind("DRIVER=", 0) != 0) {
            out.append(line);
            out.push_back('\n');
        }
    }
    if (!driver.empty()) {
        out += "DRIVER=";
        out.append(driver);
        out.push_back('\n');
    }
    return out;
}

} // namespace rarizoz::emulator

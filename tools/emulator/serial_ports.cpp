#include "tools/emulator/serial_ports.hpp"

#include "tools/emulator/driver_ids.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/serial_record.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace rarizoz::emulator {

namespace {

std::string sysfs(const std::string& devicePath) {
    return "/sys" + devicePath;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw EmulatorError("cannot write " + file.string());
    }
}

} // namespace

int SerialPorts::freeNumber() const {
    std::set<int> used;
    for (const auto& entry : ports_) {
        used.insert(entry.second);
    }
    int number = 0;
    while (used.count(number) != 0) {
        ++number;
    }
    return number;
}

void SerialPorts::setDriver(const std::string& devicePath, std::string_view driverFolder) {
    const std::filesystem::path folder = inRoot(sysfs(devicePath));
    std::error_code ignored;
    std::filesystem::remove(folder / "driver", ignored);
    if (!driverFolder.empty()) {
        std::error_code error;
        std::filesystem::create_symlink(driverLinkTarget(devicePath, driverFolder),
                                        folder / "driver", error);
        if (error) {
            throw EmulatorError("cannot link the driver of " + devicePath + ": " + error.message());
        }
    }
    const std::filesystem::path uevent = folder / "uevent";
    writeText(uevent, withDriverProperty(readText(uevent), driverFolder.empty() ? "" : kFtdiSio));
}

void SerialPorts::bind(const std::string& interfacePath) {
    if (ports_.count(interfacePath) != 0) {
        return;
    }
    const int number = freeNumber();
    const std::string port = serialPortPath(interfacePath, number);
    testbed_.add(serialPortRecord(interfacePath, number), sysfs(port));
    ports_.emplace(interfacePath, number);
    // The kernel's devtmpfs has the node before the tty's "add" goes out. It is
    // a plain file, made here: umockdev would make a pty of a tty's node, and
    // (up to 0.19 at least) could not make one of that name again once it was
    // removed.
    writeText(testbed_.root() + "/dev/" + ttyName(number), "");
    testbed_.add(serialTtyRecord(interfacePath, number),
                 sysfs(serialTtyPath(interfacePath, number)));
    setDriver(port, kSerialDriverFolder);
    testbed_.uevent(sysfs(port), "bind");
    setDriver(interfacePath, kUsbDriverFolder);
    testbed_.uevent(sysfs(interfacePath), "bind");
}

void SerialPorts::unbind(const std::string& interfacePath) {
    const auto it = ports_.find(interfacePath);
    if (it == ports_.end()) {
        return;
    }
    const int number = it->second;
    const std::string port = serialPortPath(interfacePath, number);
    testbed_.remove(sysfs(serialTtyPath(interfacePath, number)));
    // umockdev leaves the /sys/dev link of a "dev" attribute that ends in a
    // newline, as the kernel's do, and would refuse to make it again.
    std::error_code ignored;
    const std::string name = ttyName(number);
    std::filesystem::remove(
        inRoot("/sys/dev/char/" + std::to_string(kTtyUsbMajor) + ":" + std::to_string(number)),
        ignored);
    std::filesystem::remove(testbed_.root() + "/dev/" + name, ignored);
    std::filesystem::remove(testbed_.root() + "/dev/.node/" + name, ignored);
    setDriver(port, "");
    testbed_.uevent(sysfs(port), "unbind");
    testbed_.remove(sysfs(port));
    setDriver(interfacePath, "");
    testbed_.uevent(sysfs(interfacePath), "unbind");
    ports_.erase(it);
}

std::optional<int> SerialPorts::ttyNumber(const std::string& interfacePath) const {
    const auto it = ports_.find(interfacePath);
    return it != ports_.end() ? std::optional<int>(it->second) : std::nullopt;
}

} // namespace rarizoz::emulator

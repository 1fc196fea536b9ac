#include "tools/emulator/chip_device.hpp"

#include "tools/emulator/driver_ids.hpp"
#include "tools/emulator/serial_record.hpp"

namespace rarizoz::emulator {

ChipDevice::ChipDevice(const ChipModel& model, const std::filesystem::path& file,
                       const std::vector<std::uint8_t>& contents, Enumeration enumeration,
                       UsbDeviceRecord record, ChipHost& host, bool driverBound)
    : record_(std::move(record)), interfacePaths_(recordInterfacePaths(record_)),
      state_(model, file, contents, std::move(enumeration)), host_(host),
      handler_(UsbdevfsHandler::create(
          state_, present_,
          UsbdevfsHandler::Hooks{[this] { host_.vanished(*this); },
                                 {[this] { return host_.driverTakes(*this); },
                                  [this](unsigned interface, bool bound) {
                                      host_.driverMoved(*this, interface, bound);
                                  }}},
          driverBound)) {}

bool ChipDevice::kernelDriverBound(int interfaceNumber) const {
    host_.settle();
    return handler_->kernelDriverBound(interfaceNumber);
}

std::optional<int> ChipDevice::ttyNumber(int interfaceNumber) const {
    host_.settle();
    if (interfaceNumber < 0) {
        return std::nullopt;
    }
    return host_.ttyNumber(*this, static_cast<unsigned>(interfaceNumber));
}

std::string ChipDevice::interfaceDriver(int interfaceNumber) const {
    return ttyNumber(interfaceNumber) ? std::string(kFtdiSio) : std::string();
}

std::string ChipDevice::interfaceTty(int interfaceNumber) const {
    const std::optional<int> number = ttyNumber(interfaceNumber);
    return number ? ttyName(*number) : std::string();
}

} // namespace rarizoz::emulator

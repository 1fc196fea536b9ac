#include "platform/d2xx/bus_scan.hpp"

#include "platform/d2xx/udev_listing.hpp"

namespace rarizoz::d2xx {

std::optional<BusScan> BusScan::now() {
    std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return std::nullopt;
    }
    return BusScan(std::move(*records));
}

std::vector<DeviceRow> BusScan::rows() const {
    return listDeviceRows(records_);
}

std::vector<ChipRow> BusScan::chips() const {
    return listChipRows(records_);
}

std::vector<ChipRow> BusScan::chipsWithSerial(std::string_view serial) const {
    return d2xx::chipsWithSerial(records_, serial);
}

std::optional<ChipRow> BusScan::chipAt(std::string_view portPath) const {
    return chipAtPort(chips(), portPath);
}

std::optional<DeviceRow> BusScan::rowAt(const ChipPlace& place) const {
    const std::optional<ChipRow> chip = chipAt(place.portPath);
    if (!chip) {
        return std::nullopt;
    }
    return channelRow(*chip, place.channel);
}

} // namespace rarizoz::d2xx

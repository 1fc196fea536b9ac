// One look at the bus: the USB devices sysfs shows now, read once, and each question the
// library asks of them over that one reading. Internal to the library.
#pragma once

#include "platform/d2xx/device_rows.hpp"
#include "platform/d2xx/location_table.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace rarizoz::d2xx {

class BusScan {
public:
    // The bus now; nothing when udev cannot be reached.
    static std::optional<BusScan> now();

    explicit BusScan(std::vector<UsbDeviceRecord> records) : records_(std::move(records)) {}

    // Every FTDI channel, as FT_ListDevices lists them.
    std::vector<DeviceRow> rows() const;
    // Every FTDI chip, in the order of their first channels' rows.
    std::vector<ChipRow> chips() const;
    // The chips a serial names through any of their channels (chipsWithSerial).
    std::vector<ChipRow> chipsWithSerial(std::string_view serial) const;
    // The chip at that port path; nothing for an empty path or where none sits.
    std::optional<ChipRow> chipAt(std::string_view portPath) const;
    // The row of the channel at that place; nothing where no chip has that channel there.
    std::optional<DeviceRow> rowAt(const ChipPlace& place) const;

private:
    std::vector<UsbDeviceRecord> records_;
};

} // namespace rarizoz::d2xx

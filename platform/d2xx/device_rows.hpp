// Which USB devices are FTDI chips, and the rows D2XX lists for them. Pure:
// the records come from sysfs (udev_listing.hpp) or from a test's table.
#pragma once

#include "platform/families/chip_family.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx {

// One USB device as sysfs shows it. The numbers are absent when the attribute
// is missing or not a number; the strings are UTF-8 without the newline.
struct UsbDeviceRecord {
    std::string name; // the kernel's name of the device: where it sits, "1-3"
    int busNumber = 0;
    int deviceAddress = 0;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::optional<std::uint16_t> bcdDevice;
    std::string serial;
    std::string product;
    std::vector<std::uint8_t> descriptors;
};

struct FtdiMatch {
    std::optional<ChipFamily> family; // absent: FTDI's VID, but an unknown release
    int channels = 1;
};

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;

// An FTDI chip carries FTDI's VID, or (for a maker's own VID/PID) an FTDI
// family's bcdDevice together with FTDI's interface and endpoint layout: one
// interface per channel, or for a newer family (isNewerFamily) one up to the
// family's channels. A newer family's chip has a row for each interface it
// shows in that layout (at least one), at FTDI's VID as at a maker's.
std::optional<FtdiMatch> matchFtdiChip(const UsbDeviceRecord& record);

// One FTDI chip: the USB device, whatever its channels.
struct ChipRow {
    std::string portPath; // UsbDeviceRecord::name
    int busNumber = 0;
    int deviceAddress = 0;
    std::optional<ChipFamily> family;
    int channels = 1;
    std::string serialNumber; // single-byte text, as the device gives it: no channel letter
    std::string description;
    // The pair the chip shows on the bus now (0 where sysfs gives none).
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0; // its release, as sysfs gives it (0 where it gives none)
};

// Every FTDI chip among the records, ordered by bus number and device address.
std::vector<ChipRow> listChipRows(std::span<const UsbDeviceRecord> records);

struct DeviceRow {
    std::string portPath; // UsbDeviceRecord::name
    int busNumber = 0;
    int deviceAddress = 0;
    int channel = 0; // 0 = A
    std::optional<ChipFamily> family;
    std::string serialNumber; // single-byte text, channel letter appended
    std::string chipSerial;   // ChipRow::serialNumber: the chip's own, empty where it gives none
    std::string description;
    std::uint16_t vendorId = 0; // as ChipRow's
    std::uint16_t productId = 0;
};

// The row of one of the chip's channels (0 = A), as listDeviceRows lists it; nothing for a
// channel the chip does not have. A chip with several channels lists as "<serial>A",
// "<serial>B" and "<description> A", "<description> B".
std::optional<DeviceRow> channelRow(const ChipRow& chip, int channel);

// One row per channel of every FTDI chip among the records, ordered by bus
// number, device address and channel.
std::vector<DeviceRow> listDeviceRows(std::span<const UsbDeviceRecord> records);

// The buffer size of FT_ListDevices' description form.
inline constexpr std::size_t kListedDescriptionSize = 64;

// The rows a serial number names (device::namesRow): those whose serial equals it in full,
// or as the listing shows it.
std::vector<const DeviceRow*> rowsWithSerial(std::span<const DeviceRow> rows,
                                             std::string_view serial);

// Whether the serial names more than one of the rows (device::namesMoreThanOne).
bool namesMoreThanOneRow(std::span<const DeviceRow> rows, std::string_view serial);

// The chips a serial number names through any of their channels' rows (rowsWithSerial),
// each once.
std::vector<ChipRow> chipsWithSerial(std::span<const UsbDeviceRecord> records,
                                     std::string_view serial);

// The chip at that port path among the chips; nothing for an empty path or where none sits.
std::optional<ChipRow> chipAtPort(std::span<const ChipRow> chips, std::string_view portPath);

} // namespace rarizoz::d2xx

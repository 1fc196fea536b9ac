#include "platform/d2xx/device_rows.hpp"

#include "device/listed_serial.hpp"
#include "platform/d2xx/text_encoding.hpp"
#include "platform/d2xx/usb_descriptors.hpp"

#include <algorithm>
#include <tuple>

namespace rarizoz::d2xx {

namespace {

// Whether that many interfaces in FTDI's layout make a chip of the family. The
// families seen on real chips show one per channel, exactly. The newer ones
// have not been seen here, and a device may show fewer than FTDI's documents
// give (two at FT4232HA's release, a four-channel part): any count up to the
// family's is taken, and the rows are the interfaces shown.
bool interfacesFit(ChipFamily family, int ftdiInterfaces) {
    if (isNewerFamily(family)) {
        return ftdiInterfaces >= 1 && ftdiInterfaces <= channelCount(family);
    }
    return ftdiInterfaces == channelCount(family);
}

} // namespace

std::optional<FtdiMatch> matchFtdiChip(const UsbDeviceRecord& record) {
    const std::optional<UsbDescriptors> parsed = parseUsbDescriptors(record.descriptors);
    const std::optional<std::uint16_t> vendorId =
        record.vendorId ? record.vendorId
                        : (parsed ? std::optional<std::uint16_t>(parsed->vendorId) : std::nullopt);
    const std::optional<std::uint16_t> bcdDevice =
        record.bcdDevice
            ? record.bcdDevice
            : (parsed ? std::optional<std::uint16_t>(parsed->bcdDevice) : std::nullopt);
    if (!vendorId || !bcdDevice) {
        return std::nullopt;
    }
    const std::uint8_t serialIndex = parsed
                                         ? parsed->serialStringIndex
                                         : static_cast<std::uint8_t>(record.serial.empty() ? 0 : 1);
    const std::optional<ChipFamily> family = familyFromBcd(*bcdDevice, serialIndex);
    const int ftdiInterfaces = parsed ? ftdiInterfaceCount(*parsed) : 0;

    if (*vendorId == kFtdiVendorId) {
        if (!family) {
            return FtdiMatch{family, std::max(1, ftdiInterfaces)};
        }
        return FtdiMatch{family, isNewerFamily(*family)
                                     ? std::clamp(ftdiInterfaces, 1, channelCount(*family))
                                     : channelCount(*family)};
    }
    if (family && interfacesFit(*family, ftdiInterfaces)) {
        return FtdiMatch{family, ftdiInterfaces};
    }
    return std::nullopt;
}

std::vector<ChipRow> listChipRows(std::span<const UsbDeviceRecord> records) {
    std::vector<ChipRow> chips;
    for (const UsbDeviceRecord& record : records) {
        const std::optional<FtdiMatch> match = matchFtdiChip(record);
        if (!match) {
            continue;
        }
        chips.push_back(ChipRow{record.name, record.busNumber, record.deviceAddress, match->family,
                                match->channels, utf8ToSingleByte(record.serial),
                                utf8ToSingleByte(record.product), record.vendorId.value_or(0),
                                record.productId.value_or(0), record.bcdDevice.value_or(0)});
    }
    std::stable_sort(chips.begin(), chips.end(), [](const ChipRow& a, const ChipRow& b) {
        return std::tie(a.busNumber, a.deviceAddress) < std::tie(b.busNumber, b.deviceAddress);
    });
    return chips;
}

std::optional<DeviceRow> channelRow(const ChipRow& chip, int channel) {
    if (channel < 0 || channel >= chip.channels) {
        return std::nullopt;
    }
    DeviceRow row;
    row.portPath = chip.portPath;
    row.busNumber = chip.busNumber;
    row.deviceAddress = chip.deviceAddress;
    row.channel = channel;
    row.family = chip.family;
    row.serialNumber = chip.serialNumber;
    row.chipSerial = chip.serialNumber;
    row.description = chip.description;
    row.vendorId = chip.vendorId;
    row.productId = chip.productId;
    if (chip.channels > 1) {
        const char letter = static_cast<char>('A' + channel);
        row.serialNumber.push_back(letter);
        row.description.push_back(' ');
        row.description.push_back(letter);
    }
    return row;
}

std::vector<DeviceRow> listDeviceRows(std::span<const UsbDeviceRecord> records) {
    std::vector<DeviceRow> rows;
    for (const ChipRow& chip : listChipRows(records)) {
        for (int channel = 0; channel < chip.channels; ++channel) {
            rows.push_back(*channelRow(chip, channel));
        }
    }
    return rows;
}

std::vector<const DeviceRow*> rowsWithSerial(std::span<const DeviceRow> rows,
                                             std::string_view serial) {
    std::vector<const DeviceRow*> found;
    for (const DeviceRow& row : rows) {
        if (device::namesRow(serial, row.serialNumber)) {
            found.push_back(&row);
        }
    }
    return found;
}

bool namesMoreThanOneRow(std::span<const DeviceRow> rows, std::string_view serial) {
    std::vector<std::string_view> rowSerials;
    for (const DeviceRow& row : rows) {
        rowSerials.push_back(row.serialNumber);
    }
    return device::namesMoreThanOne(rowSerials, serial);
}

std::vector<ChipRow> chipsWithSerial(std::span<const UsbDeviceRecord> records,
                                     std::string_view serial) {
    const std::vector<DeviceRow> rows = listDeviceRows(records);
    const std::vector<const DeviceRow*> rowsNamed = rowsWithSerial(rows, serial);
    std::vector<ChipRow> found;
    for (ChipRow& chip : listChipRows(records)) {
        if (std::any_of(rowsNamed.begin(), rowsNamed.end(),
                        [&](const DeviceRow* row) { return row->portPath == chip.portPath; })) {
            found.push_back(std::move(chip));
        }
    }
    return found;
}

std::optional<ChipRow> chipAtPort(std::span<const ChipRow> chips, std::string_view portPath) {
    const auto chip = std::find_if(chips.begin(), chips.end(), [portPath](const ChipRow& c) {
        return !portPath.empty() && c.portPath == portPath;
    });
    if (chip == chips.end()) {
        return std::nullopt;
    }
    return *chip;
}

} // namespace rarizoz::d2xx

// This library's own calls beside the D2XX ones (ftd2xx_extensions.hpp).
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include "platform/d2xx/library_state.hpp"
#include "platform/d2xx/udev_listing.hpp"

#include <algorithm>
#include <utility>

namespace rarizoz::d2xx {

namespace {

// The bus's chips under the library's lock, or FT_IO_ERROR.
std::variant<std::vector<ChipOnBus>, FT_STATUS> chipsNow() {
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return FT_STATUS{FT_IO_ERROR};
    }
    return listChipRows(*records);
}

} // namespace

void setBeforeEepromWrite(BeforeEepromWrite hook) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    lib.beforeWrite = std::move(hook);
}

void setAfterEepromWrite(AfterEepromWrite hook) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    lib.afterWrite = std::move(hook);
}

ImageWriteResult writeEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image) {
    return withOpenDevice(handle, [image](OpenDevice& device) -> ImageWriteResult {
        return underChipLock(device, FT_EEPROM_WRITE_FAILED, [&device, image] {
            WriteHooks hooks(device);
            return hooks.finished(
                writeChipImage(*device.chip, device.family, image, hooks.before()));
        });
    });
}

std::variant<EepromRead, FT_STATUS> readEeprom(FT_HANDLE handle) {
    return withOpenDevice(handle, [](OpenDevice& device) -> std::variant<EepromRead, FT_STATUS> {
        return underChipLock(device, FT_EEPROM_READ_FAILED,
                             [&device] { return readChipEeprom(*device.chip, device.family); });
    });
}

std::variant<std::vector<ChipOnBus>, FT_STATUS> listChipsOnBus() {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    return chipsNow();
}

std::variant<std::vector<ChipOnBus>, FT_STATUS> chipsWithSerialOnBus(std::string_view serial) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return FT_STATUS{FT_IO_ERROR};
    }
    return chipsWithSerial(*records, serial);
}

std::variant<ChipOnBus, FT_STATUS> chipWithSerial(std::string_view serial) {
    std::variant<std::vector<ChipOnBus>, FT_STATUS> found = chipsWithSerialOnBus(serial);
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&found)) {
        return *status;
    }
    std::vector<ChipOnBus>& chips = std::get<std::vector<ChipOnBus>>(found);
    if (chips.empty()) {
        return FT_STATUS{FT_DEVICE_NOT_FOUND};
    }
    // As FT_OpenEx: of two chips with one serial neither is taken.
    if (chips.size() > 1) {
        return FT_STATUS{FT_INVALID_ARGS};
    }
    return std::move(chips.front());
}

std::variant<ChipOnBus, FT_STATUS> chipAtPortPath(std::string_view portPath) {
    std::variant<std::vector<ChipOnBus>, FT_STATUS> listed = listChipsOnBus();
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&listed)) {
        return *status;
    }
    std::vector<ChipOnBus>& chips = std::get<std::vector<ChipOnBus>>(listed);
    const auto chip = std::find_if(chips.begin(), chips.end(), [portPath](const ChipOnBus& c) {
        return !portPath.empty() && c.portPath == portPath;
    });
    if (chip == chips.end()) {
        return FT_STATUS{FT_DEVICE_NOT_FOUND};
    }
    return std::move(*chip);
}

FT_STATUS openByPortPath(std::string_view portPath, FT_HANDLE* handle) {
    if (handle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    std::variant<std::vector<ChipOnBus>, FT_STATUS> listed = chipsNow();
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&listed)) {
        return *status;
    }
    for (const ChipRow& chip : std::get<std::vector<ChipOnBus>>(listed)) {
        if (!portPath.empty() && chip.portPath == portPath) {
            DeviceRow channelA;
            channelA.portPath = chip.portPath;
            channelA.busNumber = chip.busNumber;
            channelA.deviceAddress = chip.deviceAddress;
            channelA.family = chip.family;
            channelA.description = chip.description;
            channelA.vendorId = chip.vendorId;
            channelA.productId = chip.productId;
            return openRow(lib, channelA, chip.serialNumber, handle);
        }
    }
    return FT_DEVICE_NOT_FOUND;
}

std::optional<std::string> portPathOfLocation(DWORD location) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<ChipPlace> place = lib.locations.placeOf(location);
    if (!place) {
        return std::nullopt;
    }
    return place->portPath;
}

std::variant<RawEeprom, FT_STATUS> readRawEeprom(FT_HANDLE handle) {
    return withOpenDevice(handle, [](OpenDevice& device) -> std::variant<RawEeprom, FT_STATUS> {
        return underChipLock(device, FT_EEPROM_READ_FAILED,
                             [&device] { return readRawChipEeprom(*device.chip, device.family); });
    });
}

RescueWriteResult rescueEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image) {
    return withOpenDevice(handle, [image](OpenDevice& device) -> RescueWriteResult {
        return underChipLock(device, FT_EEPROM_WRITE_FAILED, [&device, image] {
            WriteHooks hooks(device);
            return hooks.finished(
                rescueChipImage(*device.chip, device.family, image, hooks.before()));
        });
    });
}

std::variant<ChipFamily, FT_STATUS> chipFamilyOf(FT_HANDLE handle) {
    return withOpenDevice(handle,
                          [](const OpenDevice& device) -> std::variant<ChipFamily, FT_STATUS> {
                              if (!device.family) {
                                  return FT_STATUS{FT_NOT_SUPPORTED};
                              }
                              return *device.family;
                          });
}

} // namespace rarizoz::d2xx

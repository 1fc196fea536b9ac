// The D2XX entry points over libftdi1, libusb and libudev.
#include "device/ftd2xx.h"

#include "platform/d2xx/eeprom_record.hpp"
#include "platform/d2xx/library_state.hpp"
#include "platform/d2xx/text_encoding.hpp"

#include <cstdint>
#include <string_view>

namespace {

using namespace rarizoz::d2xx;

constexpr DWORD kBySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
constexpr DWORD kByDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;
constexpr DWORD kByLocation = FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION;

FT_DEVICE deviceType(std::optional<ChipFamily> family) {
    if (!family) {
        return FT_DEVICE_UNKNOWN;
    }
    switch (*family) {
    case ChipFamily::AM:
        return FT_DEVICE_AM;
    case ChipFamily::BM:
        return FT_DEVICE_BM;
    case ChipFamily::FT2232C:
        return FT_DEVICE_2232C;
    case ChipFamily::FT232R:
        return FT_DEVICE_232R;
    case ChipFamily::FT2232H:
        return FT_DEVICE_2232H;
    case ChipFamily::FT4232H:
        return FT_DEVICE_4232H;
    case ChipFamily::FT232H:
        return FT_DEVICE_232H;
    case ChipFamily::FTX:
        return FT_DEVICE_X_SERIES;
    // D2XX has numbers of its own for the newer families; nothing here asks for them.
    case ChipFamily::FT2233HP:
    case ChipFamily::FT4233HP:
    case ChipFamily::FT2232HP:
    case ChipFamily::FT4232HP:
    case ChipFamily::FT233HP:
    case ChipFamily::FT232HP:
    case ChipFamily::FT4232HA:
        break;
    }
    return FT_DEVICE_UNKNOWN;
}

FT_STATUS openBySerial(Library& lib, std::string_view serial, FT_HANDLE* pHandle) {
    const std::optional<BusScan> bus = BusScan::now();
    if (!bus) {
        return FT_IO_ERROR;
    }
    const std::vector<DeviceRow> rows = bus->rows();
    const std::vector<const DeviceRow*> matches = rowsWithSerial(rows, serial);
    if (matches.empty()) {
        return FT_DEVICE_NOT_FOUND;
    }
    // Opening one of several at random would send a later write to a chip the user did not
    // pick.
    if (namesMoreThanOneRow(rows, serial)) {
        return FT_INVALID_ARGS;
    }
    const DeviceRow& row = *matches.front();
    return openRow(lib, row, row.serialNumber, pHandle);
}

// Whatever chip sits at the place now: the caller tells whether it is the one it means.
FT_STATUS openByLocation(Library& lib, std::uintptr_t location, FT_HANDLE* pHandle) {
    const std::optional<ChipPlace> place =
        location > UINT32_MAX ? std::nullopt
                              : lib.locations.placeOf(static_cast<std::uint32_t>(location));
    if (!place) {
        return FT_DEVICE_NOT_FOUND;
    }
    const std::optional<BusScan> bus = BusScan::now();
    if (!bus) {
        return FT_IO_ERROR;
    }
    const std::optional<DeviceRow> row = bus->rowAt(*place);
    if (!row) {
        return FT_DEVICE_NOT_FOUND;
    }
    return openRow(lib, *row, row->serialNumber, pHandle);
}

} // namespace

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);

    if (Flags == FT_LIST_NUMBER_ONLY) {
        if (pArg1 == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        const std::optional<BusScan> bus = BusScan::now();
        if (!bus) {
            return FT_IO_ERROR;
        }
        lib.snapshot = bus->rows();
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(lib.snapshot->size());
        return FT_OK;
    }

    if ((Flags != kBySerial && Flags != kByDescription && Flags != kByLocation) ||
        pArg2 == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (!lib.snapshot) {
        const std::optional<BusScan> bus = BusScan::now();
        if (!bus) {
            return FT_IO_ERROR;
        }
        lib.snapshot = bus->rows();
    }
    const auto index = reinterpret_cast<std::uintptr_t>(pArg1);
    if (index >= lib.snapshot->size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const DeviceRow& row = (*lib.snapshot)[index];
    if (Flags == kBySerial) {
        storeCut(row.serialNumber, static_cast<char*>(pArg2), FT_SERIAL_NUMBER_BUF_SIZE);
    } else if (Flags == kByDescription) {
        storeCut(row.description, static_cast<char*>(pArg2), kListedDescriptionSize);
    } else {
        *static_cast<DWORD*>(pArg2) = lib.locations.locationOf({row.portPath, row.channel});
    }
    return FT_OK;
}

FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    if (Flags == FT_OPEN_BY_DESCRIPTION) {
        return FT_NOT_SUPPORTED;
    }
    const bool byLocation = Flags == FT_OPEN_BY_LOCATION;
    if ((Flags != FT_OPEN_BY_SERIAL_NUMBER && !byLocation) || (pArg1 == nullptr && !byLocation) ||
        pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    if (byLocation) {
        return openByLocation(lib, reinterpret_cast<std::uintptr_t>(pArg1), pHandle);
    }
    return openBySerial(lib, static_cast<const char*>(pArg1), pHandle);
}

FT_STATUS FT_Close(FT_HANDLE ftHandle) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::unique_ptr<OpenDevice> device = lib.handles.remove(ftHandle);
    if (!device) {
        return FT_INVALID_HANDLE;
    }
    // A chip that vanished cannot take the release; the handle is gone anyway.
    device->chip->close();
    return FT_OK;
}

FT_STATUS FT_ResetDevice(FT_HANDLE ftHandle) {
    return withOpenDevice(ftHandle, [](OpenDevice& device) -> FT_STATUS {
        return device.chip->reset() ? FT_OK : FT_IO_ERROR;
    });
}

FT_STATUS FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    return withOpenDevice(ftHandle, [pData](OpenDevice& device) -> FT_STATUS {
        if (!recordUsable(pData)) {
            return FT_INVALID_PARAMETER;
        }
        return underChipLock(device, FT_EEPROM_READ_FAILED, [&device, pData]() -> FT_STATUS {
            const auto read = readChipEeprom(*device.chip, device.family);
            if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
                return *status;
            }
            fillRecord(std::get<ChipEeprom>(read).contents, *pData);
            return FT_OK;
        });
    });
}

FT_STATUS FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData) {
    return withOpenDevice(ftHandle, [pData](OpenDevice& device) -> FT_STATUS {
        if (!recordUsable(pData)) {
            return FT_INVALID_PARAMETER;
        }
        return underChipLock(device, FT_EEPROM_WRITE_FAILED, [&device, pData] {
            WriteHooks hooks(device);
            return hooks.finished(
                programChipEeprom(*device.chip, device.family, *pData, hooks.before()));
        });
    });
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, DWORD* lpdwID,
                           char* SerialNumber, char* Description, void* /*Dummy*/) {
    return withOpenDevice(ftHandle, [=](const OpenDevice& device) -> FT_STATUS {
        if (lpftDevice != nullptr) {
            *lpftDevice = deviceType(device.family);
        }
        if (lpdwID != nullptr) {
            *lpdwID = (DWORD{device.vendorId} << 16) | device.productId;
        }
        if (SerialNumber != nullptr) {
            storeCut(device.serial, SerialNumber, FT_SERIAL_NUMBER_BUF_SIZE);
        }
        if (Description != nullptr) {
            storeCut(device.description, Description, kListedDescriptionSize);
        }
        return FT_OK;
    });
}

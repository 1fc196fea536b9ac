// The six D2XX entry points over libftdi1, libusb and libudev, and the library's own
// extensions beside them.
#include "device/ftd2xx.h"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include "platform/d2xx/chip_lock.hpp"
#include "platform/d2xx/device_rows.hpp"
#include "platform/d2xx/eeprom_record.hpp"
#include "platform/d2xx/eeprom_session.hpp"
#include "platform/d2xx/ftdi_chip.hpp"
#include "platform/d2xx/handle_table.hpp"
#include "platform/d2xx/text_encoding.hpp"
#include "platform/d2xx/udev_listing.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using namespace rarizoz::d2xx;

struct OpenDevice {
    std::unique_ptr<FtdiChip> chip;
    std::optional<ChipFamily> family;
    int channel = 0;
    std::string serial; // as listed
};

// All D2XX state. Calls are serialised: the program calls from one thread,
// but nothing here should break if another thread joins in.
struct Library {
    std::mutex mutex;
    std::optional<std::vector<DeviceRow>> snapshot;
    HandleTable<OpenDevice> handles;
    BeforeEepromWrite beforeWrite;
    AfterEepromWrite afterWrite;
};

Library& library() {
    static Library instance;
    return instance;
}

std::optional<std::vector<DeviceRow>> lookAtBus() {
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return std::nullopt;
    }
    return listDeviceRows(*records);
}

// Runs the action on the device behind an open handle, under the lock; an
// unknown handle is never dereferenced.
template <typename Action>
std::invoke_result_t<Action, OpenDevice&> withOpenDevice(FT_HANDLE handle, Action action) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    OpenDevice* device = lib.handles.find(handle);
    if (device == nullptr) {
        return FT_STATUS{FT_INVALID_HANDLE};
    }
    return action(*device);
}

// A change of a 256-byte EEPROM with its restore takes well under a second;
// a caller still kept out after this long gives up.
constexpr std::chrono::seconds kChipLockWait{5};

// Runs the action holding the chip's lock (see chip_lock.hpp); `busy` when
// another holder kept it for the whole wait, FT_IO_ERROR when the chip left.
template <typename Action>
std::invoke_result_t<Action> underChipLock(const OpenDevice& device, FT_STATUS busy,
                                           Action action) {
    const auto lock = ChipLock::take(device.chip->sysfsNode(), kChipLockWait);
    if (const ChipLock::Failure* failure = std::get_if<ChipLock::Failure>(&lock)) {
        return *failure == ChipLock::Failure::Busy ? busy : FT_STATUS{FT_IO_ERROR};
    }
    return action();
}

// The application's hooks around one write to this device. Used with the
// library's lock held.
class WriteHooks {
public:
    explicit WriteHooks(const OpenDevice& device) : device_(device) {}
    WriteHooks(const WriteHooks&) = delete;
    WriteHooks& operator=(const WriteHooks&) = delete;

    // For the write, while this lives.
    BeforeWrite before() {
        return [this](std::span<const std::uint8_t> image) {
            reached_ = true;
            const BeforeEepromWrite& hook = library().beforeWrite;
            return !hook || hook(ImageToReplace{device_.serial, chipType(), image});
        };
    }

    // The write's result, once the after-write hook has seen how it ended.
    FT_STATUS finished(FT_STATUS status) const {
        const AfterEepromWrite& hook = library().afterWrite;
        if (reached_ && hook) {
            hook(FinishedWrite{device_.serial, chipType(), status});
        }
        return status;
    }
    template <typename... Refusals>
    std::variant<FT_STATUS, Refusals...>
    finished(std::variant<FT_STATUS, Refusals...> result) const {
        if (const FT_STATUS* status = std::get_if<FT_STATUS>(&result)) {
            finished(*status);
        }
        return result;
    }

private:
    std::string_view chipType() const {
        return device_.family ? chipTypeName(*device_.family) : "FTDI";
    }

    const OpenDevice& device_;
    bool reached_ = false;
};

// Opens the row's device on its channel and gives it a handle.
FT_STATUS openRow(Library& lib, const DeviceRow& row, std::string serial, FT_HANDLE* pHandle) {
    auto opened = FtdiChip::open(row.busNumber, row.deviceAddress, row.channel);
    if (const OpenFailure* failure = std::get_if<OpenFailure>(&opened)) {
        switch (*failure) {
        case OpenFailure::NotFound:
            return FT_DEVICE_NOT_FOUND;
        case OpenFailure::NotOpened:
            return FT_DEVICE_NOT_OPENED;
        case OpenFailure::Resources:
            return FT_INSUFFICIENT_RESOURCES;
        }
    }
    auto device = std::make_unique<OpenDevice>();
    device->chip = std::get<std::unique_ptr<FtdiChip>>(std::move(opened));
    device->family = row.family;
    device->channel = row.channel;
    device->serial = std::move(serial);
    *pHandle = lib.handles.add(std::move(device));
    return FT_OK;
}

constexpr DWORD kBySerial = FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER;
constexpr DWORD kByDescription = FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION;

} // namespace

FT_STATUS FT_ListDevices(void* pArg1, void* pArg2, DWORD Flags) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);

    if (Flags == FT_LIST_NUMBER_ONLY) {
        if (pArg1 == nullptr) {
            return FT_INVALID_PARAMETER;
        }
        std::optional<std::vector<DeviceRow>> rows = lookAtBus();
        if (!rows) {
            return FT_IO_ERROR;
        }
        lib.snapshot = std::move(rows);
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(lib.snapshot->size());
        return FT_OK;
    }

    if ((Flags != kBySerial && Flags != kByDescription) || pArg2 == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (!lib.snapshot) {
        lib.snapshot = lookAtBus();
        if (!lib.snapshot) {
            return FT_IO_ERROR;
        }
    }
    const auto index = reinterpret_cast<std::uintptr_t>(pArg1);
    if (index >= lib.snapshot->size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const DeviceRow& row = (*lib.snapshot)[index];
    if (Flags == kBySerial) {
        storeCut(row.serialNumber, static_cast<char*>(pArg2), kListedSerialSize);
    } else {
        storeCut(row.description, static_cast<char*>(pArg2), kListedDescriptionSize);
    }
    return FT_OK;
}

FT_STATUS FT_OpenEx(void* pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    if (Flags == FT_OPEN_BY_DESCRIPTION || Flags == FT_OPEN_BY_LOCATION) {
        return FT_NOT_SUPPORTED;
    }
    if (Flags != FT_OPEN_BY_SERIAL_NUMBER || pArg1 == nullptr || pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);

    const std::optional<std::vector<DeviceRow>> rows = lookAtBus();
    if (!rows) {
        return FT_IO_ERROR;
    }
    const std::vector<const DeviceRow*> matches =
        rowsWithSerial(*rows, std::string_view{static_cast<const char*>(pArg1)});
    if (matches.empty()) {
        return FT_DEVICE_NOT_FOUND;
    }
    // Cloned chips often share a serial; opening one of them at random would
    // send a later write to a chip the user did not pick.
    if (matches.size() > 1) {
        return FT_INVALID_ARGS;
    }
    const DeviceRow& row = *matches.front();
    return openRow(lib, row, row.serialNumber, pHandle);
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

namespace rarizoz::d2xx {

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

std::variant<std::vector<ChipOnBus>, FT_STATUS> listChipsOnBus() {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return FT_STATUS{FT_IO_ERROR};
    }
    return listChipRows(*records);
}

std::variant<ChipOnBus, FT_STATUS> chipWithSerial(std::string_view serial) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return FT_STATUS{FT_IO_ERROR};
    }
    std::vector<ChipRow> chips = chipsWithSerial(*records, serial);
    if (chips.empty()) {
        return FT_STATUS{FT_DEVICE_NOT_FOUND};
    }
    // As FT_OpenEx: of two chips with one serial neither is taken.
    if (chips.size() > 1) {
        return FT_STATUS{FT_INVALID_ARGS};
    }
    return std::move(chips.front());
}

FT_STATUS openByPortPath(std::string_view portPath, FT_HANDLE* handle) {
    if (handle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<std::vector<UsbDeviceRecord>> records = readUsbDevices();
    if (!records) {
        return FT_IO_ERROR;
    }
    for (const ChipRow& chip : listChipRows(*records)) {
        if (!portPath.empty() && chip.portPath == portPath) {
            DeviceRow channelA;
            channelA.portPath = chip.portPath;
            channelA.busNumber = chip.busNumber;
            channelA.deviceAddress = chip.deviceAddress;
            channelA.family = chip.family;
            return openRow(lib, channelA, chip.serialNumber, handle);
        }
    }
    return FT_DEVICE_NOT_FOUND;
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

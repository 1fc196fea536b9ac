// The D2XX library's state and the steps its calls share, for ftd2xx.cpp (the FT_* calls)
// and ftd2xx_extensions.cpp (this library's own). Internal to the library.
#pragma once

#include "device/ftd2xx.h"
#include "platform/d2xx/bus_scan.hpp"
#include "platform/d2xx/chip_lock.hpp"
#include "platform/d2xx/device_rows.hpp"
#include "platform/d2xx/eeprom_session.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/d2xx/ftdi_chip.hpp"
#include "platform/d2xx/handle_table.hpp"
#include "platform/d2xx/location_table.hpp"
#include "platform/families/chip_family.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace rarizoz::d2xx {

struct OpenDevice {
    std::unique_ptr<FtdiChip> chip;
    std::optional<ChipFamily> family;
    int channel = 0;
    std::string serial; // as listed
    // What the write hooks name the chip by: the serial, but empty for a chip that gives
    // none, whose channels list as "A", "B".
    std::string hookSerial;
    std::string description;
    std::uint16_t vendorId = 0; // as the bus showed them at the open
    std::uint16_t productId = 0;
};

// All D2XX state. Calls are serialised: the program calls from one thread,
// but nothing here should break if another thread joins in.
struct Library {
    std::mutex mutex;
    std::optional<std::vector<DeviceRow>> snapshot;
    HandleTable<OpenDevice> handles;
    LocationTable locations;
    BeforeEepromWrite beforeWrite;
    AfterEepromWrite afterWrite;
};

Library& library();

// Opens the row's device on its channel and gives it a handle; the serial is what
// the handle reports as its own, and what the write hooks see unless the chip gives none. Used with
// the library's lock held.
FT_STATUS openRow(Library& lib, const DeviceRow& row, std::string serial, FT_HANDLE* pHandle);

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
inline constexpr std::chrono::seconds kChipLockWait{5};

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
    BeforeWrite before();

    // The write's result, once the after-write hook has seen how it ended.
    FT_STATUS finished(FT_STATUS status) const;
    template <typename... Refusals>
    std::variant<FT_STATUS, Refusals...>
    finished(std::variant<FT_STATUS, Refusals...> result) const {
        if (const FT_STATUS* status = std::get_if<FT_STATUS>(&result)) {
            finished(*status);
        }
        return result;
    }

private:
    std::string_view chipType() const;

    const OpenDevice& device_;
    bool reached_ = false;
    std::size_t sentBefore_ = 0; // the chip's words sent when the hook was reached
};

} // namespace rarizoz::d2xx

// This library's own calls beside the D2XX ones (ftd2xx_extensions.hpp).
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include "platform/d2xx/library_state.hpp"

#include <utility>

namespace rarizoz::d2xx {

namespace {

// The answer to a question of one look at the bus, under the library's lock; FT_IO_ERROR when
// the bus cannot be looked at.
template <typename Answer, typename Question>
std::variant<Answer, FT_STATUS> askBus(Question question) {
    // The lock is taken before the scan and held until the question is answered. The scan is gone
    // when this returns, so an answer has to own its data and must not point into the scan.
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<BusScan> bus = BusScan::now();
    if (!bus) {
        return FT_STATUS{FT_IO_ERROR};
    }
    return question(*bus);
}

} // namespace

void setBeforeEepromWrite(BeforeEepromWrite hook) {
    Library& lib = library();
    // Writes hold the same lock while they run, so a hook is exchanged between two writes and not
    // within one. For the same reason a hook that calls a setter would wait for a lock its own
    // thread holds.
    const std::lock_guard lock(lib.mutex);
    lib.beforeWrite = std::move(hook);
}

void setAfterEepromWrite(AfterEepromWrite hook) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    lib.afterWrite = std::move(hook);
}

ImageWriteResult writeEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image) {
    // The image is captured as a span, not copied: the caller's bytes must stay in place and
    // unchanged until the call returns. The spelled-out return type lets one result carry both a
    // plain status, such as that of a handle that is not open, and a refusal of the image.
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
    return askBus<std::vector<ChipOnBus>>([](const BusScan& bus) { return bus.chips(); });
}

std::variant<std::vector<ChipOnBus>, FT_STATUS> chipsWithSerialOnBus(std::string_view serial) {
    return askBus<std::vector<ChipOnBus>>(
        [serial](const BusScan& bus) { return bus.chipsWithSerial(serial); });
}

std::variant<ChipOnBus, FT_STATUS> chipWithSerial(std::string_view serial) {
    return askBus<ChipOnBus>([serial](const BusScan& bus) -> std::variant<ChipOnBus, FT_STATUS> {
        // Not const, so that the one match can be moved out at the end. Being empty is ruled out
        // first, as front() needs an element. The number of chips is not the test for a serial
        // that names several, since that goes by rows.
        std::vector<ChipOnBus> chips = bus.chipsWithSerial(serial);
        if (chips.empty()) {
            return FT_STATUS{FT_DEVICE_NOT_FOUND};
        }
        // As FT_OpenEx: of two rows with one serial neither is taken.
        if (namesMoreThanOneRow(bus.rows(), serial)) {
            return FT_STATUS{FT_INVALID_ARGS};
        }
        return std::move(chips.front());
    });
}

std::variant<ChipOnBus, FT_STATUS> chipAtPortPath(std::string_view portPath) {
    return askBus<ChipOnBus>([portPath](const BusScan& bus) -> std::variant<ChipOnBus, FT_STATUS> {
        std::optional<ChipOnBus> chip = bus.chipAt(portPath);
        if (!chip) {
            return FT_STATUS{FT_DEVICE_NOT_FOUND};
        }
        return std::move(*chip);
    });
}

FT_STATUS openByPortPath(std::string_view portPath, FT_HANDLE* handle) {
    if (handle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    const std::optional<BusScan> bus = BusScan::now();
    if (!bus) {
        return FT_IO_ERROR;
    }
    const std::optional<ChipOnBus> chip = bus->chipAt(portPath);
    if (!chip) {
        return FT_DEVICE_NOT_FOUND;
    }
    // Index 0 is channel A. The serial passed on is the chip's own and not the row's, so the hooks
    // see it without a channel letter; opening by serial number or location passes the row's.
    return openRow(lib, *channelRow(*chip, 0), chip->serialNumber, handle);
}

std::optional<DWORD> locationOfPortPath(std::string_view portPath) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    // Asks the location table without looking at the bus, so a path where nothing is plugged in
    // gets a number too. A location of 0 stands for none and becomes an empty answer.
    const std::uint32_t location = lib.locations.locationOf({std::string(portPath), 0});
    if (location == 0) {
        return std::nullopt;
    }
    return DWORD{location};
}

std::optional<std::string> portPathOfLocation(DWORD location) {
    Library& lib = library();
    const std::lock_guard lock(lib.mutex);
    // Looks the number up in the table only; the chip that was listed there may have been
    // unplugged since.
    const std::optional<ChipPlace> place = lib.locations.placeOf(location);
    if (!place) {
        return std::nullopt;
    }
    return place->portPath;
}

std::variant<RawEeprom, FT_STATUS> readRawEeprom(FT_HANDLE handle) {
    return withOpenDevice(handle, [](OpenDevice& device) -> std::variant<RawEeprom, FT_STATUS> {
        // Reads under the same chip lock as readEeprom, but through the raw reader, so that
        // contents without a valid image still come back as words and not as a failure.
        return underChipLock(device, FT_EEPROM_READ_FAILED,
                             [&device] { return readRawChipEeprom(*device.chip, device.family); });
    });
}

RescueWriteResult rescueEepromImage(FT_HANDLE handle, std::span<const std::uint8_t> image) {
    return withOpenDevice(handle, [image](OpenDevice& device) -> RescueWriteResult {
        // Runs in the same frame of lock and hooks as writeEepromImage, so the before hook also
        // sees the damaged contents about to be replaced and can stop the rescue.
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
                              // The family was settled when the device was opened, so this needs
                              // neither the chip's lock nor any traffic. A chip of unknown family
                              // can still be open, which is why the empty case has a status of its
                              // own.
                              if (!device.family) {
                                  return FT_STATUS{FT_NOT_SUPPORTED};
                              }
                              return *device.family;
                          });
}

} // namespace rarizoz::d2xx

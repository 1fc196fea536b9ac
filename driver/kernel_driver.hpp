// The kernel's ftdi_sio driver, told at run time which pairs to take: loaded with modprobe,
// given a pair through new_id, and asked to forget one through remove_id.
#pragma once

#include "driver/usb_pair.hpp"

#include <filesystem>

namespace rarizoz::driver {

enum class DriverIdFile { NewId, RemoveId };

// SYSFS/bus/usb-serial/drivers/ftdi_sio/new_id, which hands the pair to the usb-serial driver
// and its USB driver alike; SYSFS/bus/usb/drivers/ftdi_sio/remove_id, the USB driver's, which
// is what decides whether ftdi_sio is offered a device (the usb-serial bus has no remove_id).
std::filesystem::path driverIdPath(const std::filesystem::path& sysfs, DriverIdFile file);

// Writes "VVVV PPPP" to that file: 0, or the errno the kernel answered (EEXIST: it takes the
// pair already; ENOENT: the driver is not loaded).
int writeDriverId(const std::filesystem::path& sysfs, DriverIdFile file, UsbPair pair);

// What the kernel's answer to a write of a pair to new_id means for binding it.
enum class NewIdAnswer {
    Taken,        // 0: the driver has the pair now
    KnownAlready, // EEXIST: it had it before
    NotLoaded,    // ENOENT: no such driver, so no such file
    Refused,      // anything else (EINVAL: not a pair the driver takes)
};
NewIdAnswer newIdAnswer(int error);

struct ProgramRun {
    enum class Outcome { Exited, NotStarted, Killed };
    Outcome outcome = Outcome::NotStarted;
    int value = 0; // the exit status, the errno, or the signal
};

// Runs `modprobe ftdi_sio`, found through PATH, and waits for it.
ProgramRun loadFtdiSio();

} // namespace rarizoz::driver

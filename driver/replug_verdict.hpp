// After a write and a replug: whether a device that arrived is the chip written, and what
// sysfs shows of the kernel's answer to it. Pure.
#pragma once

#include "driver/interface_drivers.hpp"
#include "driver/usb_device_files.hpp"
#include "driver/usb_pair.hpp"

#include <optional>
#include <string>
#include <vector>

namespace rarizoz::driver {

// The chip that left, as it is to come back.
struct AwaitedChip {
    std::string port;                  // the kernel's name of where it sat: "1-1"
    std::optional<std::string> serial; // what it comes back with; absent: not known
    bool bySerial = false;             // that serial names it alone: it is known by it
    UsbPair before;                    // the pair it showed before the write
    UsbPair after;                     // the pair written
};

enum class Arrival {
    TheChip,
    OtherDevice, // a pair that is neither the chip's old nor its new one, nor its serial
    OtherSerial, // a chip with another serial than the one awaited
    OtherPort,   // a chip known only by its port, at another one
};

// Known by its serial, the chip may come back at any port; known by its port, it must come
// back there, with the serial it had where that is known.
Arrival arrivalOf(const AwaitedChip& chip, const UsbDeviceFiles& device);

enum class ReplugVerdict {
    Served,    // the new pair, and ftdi_sio holds every channel with a serial port
    NotServed, // the new pair, but not every channel is ftdi_sio's
    NotKept,   // the old pair: the chip did not keep the write
    OtherPair, // neither: the chip shows a pair no one wrote
};

// What the chip's pair and its channels' drivers say. `channels`: how many the chip has.
ReplugVerdict replugVerdict(const AwaitedChip& chip, UsbPair shown,
                            const std::vector<InterfaceDriver>& interfaces, int channels);

// Whether the binding of the channels has settled: each of them is there and held by a
// driver, and ftdi_sio's each have their serial port. Until then a verdict may be early.
bool bindingSettled(const std::vector<InterfaceDriver>& interfaces, int channels);

// Why a chip with its new pair is not served, as far as sysfs tells it.
enum class NotServedReason {
    Usbfs,       // a program holds a channel through usbfs (libusb, libftdi1)
    OtherDriver, // another kernel driver holds a channel
    NoDriver,    // no driver holds some channel
};
NotServedReason notServedReason(const std::vector<InterfaceDriver>& interfaces);

} // namespace rarizoz::driver

// The URB calls of a client in this process (libusb beside the bus in an
// integration test or a benchmark), answered on the client's own thread.
//
// Through umockdev's preload, every ioctl on an emulated node travels over a
// socket to umockdev's worker thread: a control transfer is three ioctls
// (submit, reap, and the reap that finds no more), six round trips between two
// threads, and a yield after each ioctl. Defining ioctl() here puts this
// process's SUBMITURB and REAPURB[NDELAY] on an emulated chip's node in front
// of the preload; they reach the same handler directly. Everything else (the
// claims and drivers, the bulk URBs, every call of another process) still goes
// through umockdev.
#pragma once

#include <filesystem>
#include <memory>

namespace rarizoz::emulator {

class UsbdevfsHandler;

// While registered, a descriptor open on that node file (the chip's
// /dev/bus/usb node inside the testbed) is answered by the handler.
void registerLocalNode(const std::filesystem::path& nodeFile,
                       const std::shared_ptr<UsbdevfsHandler>& handler);
// Descriptors opened before keep the handler until they are closed.
void unregisterLocalNode(const UsbdevfsHandler& handler);

} // namespace rarizoz::emulator

// One reader or writer of a chip's EEPROM at a time, across processes and
// users: an advisory lock (flock) on the USB device's sysfs node,
// /sys/bus/usb/devices/<bus>-<port path>.
//
// The key is the USB device, not the channel: both channels of an FT2232H
// reach one EEPROM, and their serials differ. It is the device's place on the
// bus, not its address, which changes whenever it enumerates anew. The node
// is the kernel's own: every process and user can open it for reading, nobody
// can plant a file or a link in its place, and nothing is left behind. A
// flock is held by the open file description, so two library contexts in one
// process keep each other out as well, and the kernel drops it when the
// process dies.
#pragma once

#include <chrono>
#include <string>
#include <variant>

namespace rarizoz::d2xx {

class ChipLock {
public:
    enum class Failure {
        Gone, // the node cannot be opened: the device left the bus
        Busy, // another holder kept it for the whole wait
    };

    // Polls without blocking, sleeping between tries, until the lock is
    // taken or `wait` has run out. Nothing else is done while it waits.
    static std::variant<ChipLock, Failure> take(const std::string& node,
                                                std::chrono::milliseconds wait);

    ChipLock(ChipLock&& other) noexcept;
    ChipLock& operator=(ChipLock&&) = delete;
    ChipLock(const ChipLock&) = delete;
    ChipLock& operator=(const ChipLock&) = delete;
    ~ChipLock(); // releases it

private:
    explicit ChipLock(int fd) : fd_(fd) {}

    int fd_;
};

} // namespace rarizoz::d2xx

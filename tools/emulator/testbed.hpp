// The umockdev testbed behind an emulated bus: its sysfs records, uevents and
// ioctl handlers, with umockdev's errors as EmulatorError. Sysfs paths are
// full ("/sys/devices/usb1/1-1"). Not thread-safe: the bus's mutex guards it.
//
// umockdev hands each uevent to every listener (a udev monitor under the
// preload: a unix datagram socket <root>/eventN) without waiting, and ends
// this process when a listener's queue is full, which takes
// net.unix.max_dgram_qlen (10 by default) unread events; binding ftdi_sio
// sends five per interface. So each uevent waits until every listener can
// take it; one that takes none for a while has stopped reading (or reads on
// the thread sending now) and misses that event, as a netlink socket that
// overflows misses the kernel's.
#pragma once

#include <umockdev.h>

#include <set>
#include <string>
#include <vector>

namespace rarizoz::emulator {

class Testbed {
public:
    // Throws EmulatorError when umockdev cannot make one.
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // The testbed's root directory (what UMOCKDEV_DIR names).
    const std::string& root() const { return root_; }

    // Adds the device of one paragraph of record text (device_record.hpp),
    // at that sysfs path, with its "add" uevent once the device is whole.
    // Throws EmulatorError when umockdev refuses the text.
    void add(const std::string& paragraph, const std::string& sysfsPath);
    void uevent(const std::string& sysfsPath, const char* action);
    // Takes one device (and whatever lies under it) out of sysfs with its
    // "remove" uevent, which umockdev sends itself from 0.18.4 on (before
    // that it sent none).
    void remove(const std::string& sysfsPath);

    // The handler answers the ioctls on that node from now on. Throws
    // EmulatorError when umockdev refuses.
    void attachIoctl(const std::string& node, UMockdevIoctlBase* handler);
    void detachIoctl(const std::string& node);

private:
    class HiddenListeners;
    // Waits until every listener can take one more uevent; returns those that
    // stay full, which must not see it.
    std::vector<std::string> fullListeners(const std::string& event);

    UMockdevTestbed* testbed_ = nullptr;
    std::string root_;
    // Listeners that stayed full at an earlier uevent: they miss the next one
    // without a wait while they are still full.
    std::set<std::string> stalled_;
};

} // namespace rarizoz::emulator

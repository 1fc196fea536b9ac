// A chip's interfaces as usbfs sees them: which one a client claimed, which
// one the kernel's driver ftdi_sio holds, and the ioctls that move them
// (CLAIMINTERFACE, RELEASEINTERFACE, GETDRIVER, USBDEVFS_IOCTL's DISCONNECT
// and CONNECT, DISCONNECT_CLAIM). Not thread-safe: the handler's mutex
// guards it.
#pragma once

#include "tools/emulator/usbdevfs_data.hpp"

#include <umockdev.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace rarizoz::emulator {

class InterfaceBindings {
public:
    // What the kernel's driver model says of the chip.
    struct Driver {
        // Whether ftdi_sio takes the chip's pair now.
        std::function<bool()> takesChip;
        // ftdi_sio took (true) or let go of (false) that interface. Runs with
        // the handler's mutex held.
        std::function<void(unsigned interface, bool bound)> moved;
    };

    // driverBound: whether ftdi_sio holds every interface from the start.
    InterfaceBindings(std::size_t count, bool driverBound, Driver driver);

    std::size_t count() const { return interfaces_.size(); }
    bool driverBound(unsigned interface) const;

    // 0, or the errno the claim or release fails with.
    int claim(UMockdevIoctlClient* client, unsigned interface);
    int release(UMockdevIoctlClient* client, unsigned interface);
    // The client's descriptor was closed: its claims go, as at usbfs's close.
    void releaseAll(UMockdevIoctlClient* client);
    // ftdi_sio takes every interface that no driver holds, where it takes the
    // chip's pair: what the kernel does after a write to new_id.
    void attachFree();

    IoctlReply getDriver(UMockdevIoctlData* arg) const;
    IoctlReply driverIoctl(UMockdevIoctlData* arg);
    IoctlReply disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

private:
    struct Interface {
        bool driverBound = false;
        UMockdevIoctlClient* claimedBy = nullptr;
    };

    const char* driverName(unsigned interface) const;
    void setDriverBound(unsigned interface, bool bound);

    std::vector<Interface> interfaces_;
    Driver driver_;
};

} // namespace rarizoz::emulator

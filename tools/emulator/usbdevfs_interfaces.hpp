// A chip's interfaces as usbfs sees them: which one a client claimed, which
// one the kernel's driver (ftdi_sio) holds, and the ioctls that move them
// (CLAIMINTERFACE, RELEASEINTERFACE, GETDRIVER, USBDEVFS_IOCTL's DISCONNECT
// and CONNECT, DISCONNECT_CLAIM). Not thread-safe: the handler's mutex
// guards it.
#pragma once

#include "tools/emulator/usbdevfs_data.hpp"

#include <umockdev.h>

#include <cstddef>
#include <vector>

namespace rarizoz::emulator {

class InterfaceBindings {
public:
    // The kernel's driver holds every interface from the start.
    explicit InterfaceBindings(std::size_t count);

    std::size_t count() const { return interfaces_.size(); }
    bool driverBound(unsigned interface) const;

    // 0, or the errno the claim or release fails with.
    int claim(UMockdevIoctlClient* client, unsigned interface);
    int release(UMockdevIoctlClient* client, unsigned interface);
    // The client's descriptor was closed: its claims go, as at usbfs's close.
    void releaseAll(UMockdevIoctlClient* client);

    IoctlReply getDriver(UMockdevIoctlData* arg) const;
    IoctlReply driverIoctl(UMockdevIoctlData* arg);
    IoctlReply disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

private:
    struct Interface {
        bool driverBound = false;
        UMockdevIoctlClient* claimedBy = nullptr;
    };

    const char* driverName(unsigned interface) const;

    std::vector<Interface> interfaces_;
};

} // namespace rarizoz::emulator

/*
 * Keeps, for each interface, whether ftdi_sio is bound to it and which client has claimed it, and
 * answers the ioctls that change this. An interface is free, bound or claimed, never bound and
 * claimed at once; each path that sets one holder first checks or clears the other. Changes of the
 * kernel driver's binding go through setDriverBound, which also tells the moved hook, while claims
 * change silently.
 */
#include "tools/emulator/usbdevfs_interfaces.hpp"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstring>

namespace rarizoz::emulator {

namespace {

constexpr const char* kKernelDriver = "ftdi_sio";
constexpr const char* kUsbfsDriver = "usbfs";

} // namespace

InterfaceBindings::InterfaceBindings(std::size_t count, bool driverBound, Driver driver)
    : interfaces_(count, Interface{driverBound, nullptr}), driver_(std::move(driver)) {}

bool InterfaceBindings::driverBound(unsigned interface) const {
    return interface < interfaces_.size() && interfaces_[interface].driverBound;
}

// The flag is set before the hook runs, so the two agree when it is called. The index is not
// checked here; callers have done that.
void InterfaceBindings::setDriverBound(unsigned interface, bool bound) {
    interfaces_[interface].driverBound = bound;
    driver_.moved(interface, bound);
}

int InterfaceBindings::claim(UMockdevIoctlClient* client, unsigned interfaceNumber) {
    if (interfaceNumber >= interfaces_.size()) {
        return ENOENT;
    }
    auto& interface = interfaces_[interfaceNumber];
    // Claiming again is no error. UrbQueues::submit depends on this, since it claims the interface
    // for every bulk URB.
    if (interface.claimedBy == client) {
        return 0;
    }
    if (interface.claimedBy != nullptr || interface.driverBound) {
        return EBUSY;
    }
    interface.claimedBy = client;
    return 0;
}

// One comparison refuses both a free interface and another client's, so a second release gets
// EINVAL. A released interface stays free; ftdi_sio returns only through CONNECT or attachFree.
int InterfaceBindings::release(UMockdevIoctlClient* client, unsigned interfaceNumber) {
    if (interfaceNumber >= interfaces_.size() || interfaces_[interfaceNumber].claimedBy != client) {
        return EINVAL;
    }
    interfaces_[interfaceNumber].claimedBy = nullptr;
    return 0;
}

void InterfaceBindings::releaseAll(UMockdevIoctlClient* client) {
    for (auto& interface : interfaces_) {
        if (interface.claimedBy == client) {
            interface.claimedBy = nullptr;
        }
    }
}

void InterfaceBindings::attachFree() {
    if (!driver_.takesChip()) {
        return;
    }
    for (unsigned i = 0; i < interfaces_.size(); ++i) {
        if (!interfaces_[i].driverBound && interfaces_[i].claimedBy == nullptr) {
            setDriverBound(i, true);
        }
    }
}

// A claim by any client, the asking one included, reads as usbfs. Null means no holder or no such
// interface, and getDriver turns both into ENODATA.
const char* InterfaceBindings::driverName(unsigned interfaceNumber) const {
    if (interfaceNumber >= interfaces_.size()) {
        return nullptr;
    }
    const auto& interface = interfaces_[interfaceNumber];
    if (interface.claimedBy != nullptr) {
        return kUsbfsDriver;
    }
    return interface.driverBound ? kKernelDriver : nullptr;
}

IoctlReply InterfaceBindings::getDriver(UMockdevIoctlData* arg) const {
    const auto data = resolve(arg, 0, sizeof(usbdevfs_getdriver));
    usbdevfs_getdriver request{};
    if (!load(data, request)) {
        return {-1, EFAULT};
    }
    const char* name = driverName(request.interface);
    if (name == nullptr) {
        return {-1, ENODATA};
    }
    // strncpy fills the rest with zeros, so the name ends properly whatever the client's memory
    // held there.
    std::strncpy(request.driver, name, sizeof request.driver - 1);
    store(data, request);
    return {};
}

IoctlReply InterfaceBindings::driverIoctl(UMockdevIoctlData* arg) {
    usbdevfs_ioctl command{};
    if (!load(resolve(arg, 0, sizeof command), command)) {
        return {-1, EFAULT};
    }
    // ifno is signed, so the sign is tested before the cast; -1 would otherwise turn into a huge
    // index.
    if (command.ifno < 0 || static_cast<std::size_t>(command.ifno) >= interfaces_.size()) {
        return {-1, EINVAL};
    }
    const auto number = static_cast<unsigned>(command.ifno);
    auto& interface = interfaces_[number];
    switch (static_cast<unsigned long>(command.ioctl_code)) {
    case USBDEVFS_DISCONNECT:
        // Whatever driver holds the interface lets go, usbfs included.
        if (interface.claimedBy != nullptr) {
            interface.claimedBy = nullptr;
            return {};
        }
        if (interface.driverBound) {
            setDriverBound(number, false);
            return {};
        }
        return {-1, ENODATA};
    case USBDEVFS_CONNECT:
        if (interface.claimedBy != nullptr || interface.driverBound) {
            return {-1, EBUSY};
        }
        if (!driver_.takesChip()) {
            return {0, 0}; // no driver takes the interface
        }
        setDriverBound(number, true);
        return {1, 0}; // a driver was bound
    default:
        return {-1, ENOTTY};
    }
}

IoctlReply InterfaceBindings::disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    usbdevfs_disconnect_claim request{};
    if (!load(resolve(arg, 0, sizeof request), request)) {
        return {-1, EFAULT};
    }
    if (request.interface >= interfaces_.size()) {
        return {-1, EINVAL};
    }
    // The client may have filled the whole field, and strcmp needs an end to stop at.
    request.driver[sizeof request.driver - 1] = '\0';
    // The flags matter only while something holds the interface. With EXCEPT_DRIVER and the name
    // usbfs, an interface of ftdi_sio is detached and claimed, while one that a client has claimed
    // gives EBUSY.
    if (const char* current = driverName(request.interface)) {
        const bool same = std::strcmp(current, request.driver) == 0;
        if ((request.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) && !same) {
            return {-1, EBUSY};
        }
        if ((request.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) && same) {
            return {-1, EBUSY};
        }
        interfaces_[request.interface].claimedBy = nullptr;
        // The driver must let go before the claim below, which would otherwise fail with EBUSY.
        if (interfaces_[request.interface].driverBound) {
            setDriverBound(request.interface, false);
        }
    }
    const int error = claim(client, request.interface);
    return error == 0 ? IoctlReply{} : IoctlReply{-1, error};
}

} // namespace rarizoz::emulator

#include "tools/emulator/usbdevfs_handler.hpp"

#include "tools/emulator/usb_descriptors.hpp"

#include <linux/ioctl.h>
#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstdint>

namespace rarizoz::emulator {

namespace {

constexpr std::uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

} // namespace

using Link = std::shared_ptr<UsbdevfsHandler>;

UsbdevfsHandler::UsbdevfsHandler(ChipState& state, const std::atomic<bool>& present, Hooks hooks,
                                 bool driverBound)
    : state_(state), present_(present), onVanish_(std::move(hooks.vanish)),
      base_(umockdev_ioctl_base_new()),
      interfaces_(static_cast<std::size_t>(chipChannels(state.type())), driverBound,
                  std::move(hooks.driver)),
      urbs_(state, interfaces_) {}

std::shared_ptr<UsbdevfsHandler> UsbdevfsHandler::create(ChipState& state,
                                                         const std::atomic<bool>& present,
                                                         Hooks hooks, bool driverBound) {
    Link handler(new UsbdevfsHandler(state, present, std::move(hooks), driverBound));
    handler->signalHandlers_ = {
        g_signal_connect_data(handler->base_, "handle-ioctl", G_CALLBACK(onHandleIoctl),
                              new Link(handler), releaseLink, GConnectFlags{}),
        g_signal_connect_data(handler->base_, "client-connected", G_CALLBACK(onClientConnected),
                              new Link(handler), releaseLink, GConnectFlags{}),
    };
    return handler;
}

void UsbdevfsHandler::releaseLink(gpointer link, GClosure*) {
    delete static_cast<Link*>(link);
}

UsbdevfsHandler::~UsbdevfsHandler() {
    shutdown();
}

void UsbdevfsHandler::shutdown() {
    std::vector<gulong> handlers;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        shutDown_ = true;
        urbs_.clear();
        for (auto* client : clients_) {
            g_object_unref(client);
        }
        clients_.clear();
        handlers.swap(signalHandlers_);
    }
    for (const gulong id : handlers) {
        g_signal_handler_disconnect(base_, id);
    }
    g_object_unref(base_);
}

bool UsbdevfsHandler::kernelDriverBound(int interfaceNumber) const {
    std::lock_guard lock(mutex_);
    return interfaceNumber >= 0 && interfaces_.driverBound(static_cast<unsigned>(interfaceNumber));
}

void UsbdevfsHandler::attachFreeInterfaces() {
    std::lock_guard lock(mutex_);
    if (shutDown_ || !present_.load()) {
        return;
    }
    // A claim of a descriptor closed meanwhile holds no interface any more.
    sweepClosedClients();
    interfaces_.attachFree();
}

gboolean UsbdevfsHandler::onHandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                        gpointer link) {
    (*static_cast<Link*>(link))->handle(client);
    return TRUE;
}

void UsbdevfsHandler::onClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                        gpointer link) {
    auto& handler = *static_cast<Link*>(link);
    std::lock_guard lock(handler->mutex_);
    if (handler->shutDown_) {
        return;
    }
    handler->sweepClosedClients();
    handler->know(client);
}

void UsbdevfsHandler::know(UMockdevIoctlClient* client) {
    if (clients_.insert(client).second) {
        g_object_ref(client);
    }
}

// A closed file descriptor releases its claims and its unreaped URBs, as
// usbfs does at close. umockdev tells of no closed client, so they are swept
// up before each ioctl; a close that umockdev has not yet noticed still holds
// its claims (the kernel's close is synchronous, this is not).
void UsbdevfsHandler::sweepClosedClients() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        UMockdevIoctlClient* client = *it;
        if (umockdev_ioctl_client_get_connected(client)) {
            ++it;
            continue;
        }
        interfaces_.releaseAll(client);
        urbs_.forget(client);
        it = clients_.erase(it);
        g_object_unref(client);
    }
}

void UsbdevfsHandler::handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    sweepClosedClients();
    know(client);
    bool vanished = false;
    Reply reply = dispatch(client, request, arg, vanished);
    if (vanished) {
        // The device is gone from sysfs before the client learns of it.
        onVanish_();
        reply = Reply{-1, ENODEV};
    }
    umockdev_ioctl_client_complete(client, reply.result, reply.error);
}

UsbdevfsHandler::Reply UsbdevfsHandler::dispatch(UMockdevIoctlClient* client, unsigned long request,
                                                 UMockdevIoctlData* arg, bool& vanished) {
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        return urbs_.reap(client, arg, present_.load());
    }
    if (!present_.load()) {
        return {-1, ENODEV};
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        const auto data = resolve(arg, 0, sizeof(std::uint32_t));
        if (!data) {
            return {-1, EFAULT};
        }
        store(data, kCapabilities);
        return {};
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        unsigned interfaceNumber = 0;
        if (!load(resolve(arg, 0, sizeof interfaceNumber), interfaceNumber)) {
            return {-1, EFAULT};
        }
        const int error = request == USBDEVFS_CLAIMINTERFACE
                              ? interfaces_.claim(client, interfaceNumber)
                              : interfaces_.release(client, interfaceNumber);
        return error == 0 ? Reply{} : Reply{-1, error};
    }
    case USBDEVFS_GETDRIVER:
        return interfaces_.getDriver(arg);
    case USBDEVFS_IOCTL:
        return interfaces_.driverIoctl(arg);
    case USBDEVFS_DISCONNECT_CLAIM:
        return interfaces_.disconnectClaim(client, arg);
    case USBDEVFS_RESET:
        return {};
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP: {
        unsigned endpoint = 0;
        if (!load(resolve(arg, 0, sizeof endpoint), endpoint)) {
            return {-1, EFAULT};
        }
        return urbs_.endpointInterface(endpoint) < 0 ? Reply{-1, ENOENT} : Reply{};
    }
    case USBDEVFS_SETINTERFACE: {
        usbdevfs_setinterface setting{};
        if (!load(resolve(arg, 0, sizeof setting), setting)) {
            return {-1, EFAULT};
        }
        if (setting.interface >= interfaces_.count() || setting.altsetting != 0) {
            return {-1, EINVAL};
        }
        const int error = interfaces_.claim(client, setting.interface);
        return error == 0 ? Reply{} : Reply{-1, error};
    }
    case USBDEVFS_SETCONFIGURATION: {
        int configuration = 0;
        if (!load(resolve(arg, 0, sizeof configuration), configuration)) {
            return {-1, EFAULT};
        }
        return configuration == 1 ? Reply{} : Reply{-1, EINVAL};
    }
    case USBDEVFS_GET_SPEED:
        return {chipHighSpeed(state_.type()) ? USB_SPEED_HIGH : USB_SPEED_FULL, 0};
    case USBDEVFS_CONNECTINFO: {
        const auto data = resolve(arg, 0, sizeof(usbdevfs_connectinfo));
        if (!data) {
            return {-1, EFAULT};
        }
        // The device number is not known here; usbfs reports it for
        // clients without sysfs, which the emulated bus always has.
        usbdevfs_connectinfo info{};
        store(data, info);
        return {};
    }
    case USBDEVFS_CONTROL:
        return urbs_.control(arg, vanished);
    case USBDEVFS_SUBMITURB:
        return urbs_.submit(client, arg, vanished);
    case USBDEVFS_DISCARDURB:
        // Every URB completes at submission, so none is still pending.
        return {-1, EINVAL};
    default:
        return {-1, ENOTTY};
    }
}

std::optional<UsbdevfsHandler::Reply> UsbdevfsHandler::submitLocal(int fd, usbdevfs_urb& urb) {
    if (urb.type != USBDEVFS_URB_TYPE_CONTROL) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (shutDown_ || !present_.load()) {
        return Reply{-1, ENODEV};
    }
    bool vanished = false;
    const Reply reply = urbs_.submitLocal(fd, urb, vanished);
    if (vanished) {
        onVanish_();
        return Reply{-1, ENODEV};
    }
    return reply;
}

std::optional<UsbdevfsHandler::Reply> UsbdevfsHandler::reapLocal(int fd, void** slot) {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        return Reply{-1, ENODEV};
    }
    return urbs_.reapLocal(fd, slot, present_.load());
}

void UsbdevfsHandler::closeLocal(int fd) {
    std::lock_guard lock(mutex_);
    urbs_.closeLocal(fd);
}

} // namespace rarizoz::emulator

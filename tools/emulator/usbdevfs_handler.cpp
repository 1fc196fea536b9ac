#include "tools/emulator/usbdevfs_handler.hpp"

#include "tools/emulator/usb_descriptors.hpp"

#include <linux/ioctl.h>
#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace rarizoz::emulator {

namespace {

constexpr const char* kKernelDriver = "ftdi_sio";
constexpr const char* kUsbfsDriver = "usbfs";
constexpr std::size_t kSetupSize = 8;
constexpr std::size_t kMaxControlLength = 4096;

constexpr std::uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// The client's memory at the pointer stored at offset in parent, copied
// here; changes go back to the client when the ioctl completes. Null for a
// null pointer or an empty block.
DataPtr resolve(UMockdevIoctlData* parent, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return DataPtr(data);
}

template <typename T> bool load(const DataPtr& data, T& value) {
    if (!data || static_cast<std::size_t>(data->data_len) < sizeof(T)) {
        return false;
    }
    std::memcpy(&value, data->data, sizeof(T));
    return true;
}

template <typename T> void store(const DataPtr& data, const T& value) {
    std::memcpy(data->data, &value, sizeof(T));
}

} // namespace

using Link = std::shared_ptr<UsbdevfsHandler>;

UsbdevfsHandler::UsbdevfsHandler(ChipState& state, const std::atomic<bool>& present,
                                 std::function<void()> onVanish)
    : state_(state), present_(present), onVanish_(std::move(onVanish)),
      base_(umockdev_ioctl_base_new()),
      interfaces_(static_cast<std::size_t>(chipChannels(state.type()))) {}

std::shared_ptr<UsbdevfsHandler> UsbdevfsHandler::create(ChipState& state,
                                                         const std::atomic<bool>& present,
                                                         std::function<void()> onVanish) {
    Link handler(new UsbdevfsHandler(state, present, std::move(onVanish)));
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
        for (auto& [client, state] : clients_) {
            for (auto* urb : state.reapable) {
                g_object_unref(urb);
            }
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
    if (interfaceNumber < 0 || static_cast<std::size_t>(interfaceNumber) >= interfaces_.size()) {
        return false;
    }
    return interfaces_[static_cast<std::size_t>(interfaceNumber)].driverBound;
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
    handler->clientState(client);
}

UsbdevfsHandler::Client& UsbdevfsHandler::clientState(UMockdevIoctlClient* client) {
    const auto it = clients_.find(client);
    if (it != clients_.end()) {
        return it->second;
    }
    g_object_ref(client);
    return clients_.emplace(client, Client{}).first->second;
}

// A closed file descriptor releases its claims and its unreaped URBs, as
// usbfs does at close. umockdev tells of no closed client, so they are swept
// up before each ioctl; a close that umockdev has not yet noticed still holds
// its claims (the kernel's close is synchronous, this is not).
void UsbdevfsHandler::sweepClosedClients() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        UMockdevIoctlClient* client = it->first;
        if (umockdev_ioctl_client_get_connected(client)) {
            ++it;
            continue;
        }
        for (auto& interface : interfaces_) {
            if (interface.claimedBy == client) {
                interface.claimedBy = nullptr;
            }
        }
        for (auto* urb : it->second.reapable) {
            g_object_unref(urb);
        }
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
        return reapUrb(client, arg);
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
        const int error = request == USBDEVFS_CLAIMINTERFACE ? claim(client, interfaceNumber)
                                                             : release(client, interfaceNumber);
        return error == 0 ? Reply{} : Reply{-1, error};
    }
    case USBDEVFS_GETDRIVER:
        return getDriver(arg);
    case USBDEVFS_IOCTL:
        return driverIoctl(client, arg);
    case USBDEVFS_DISCONNECT_CLAIM:
        return disconnectClaim(client, arg);
    case USBDEVFS_RESET:
        return {};
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP: {
        unsigned endpoint = 0;
        if (!load(resolve(arg, 0, sizeof endpoint), endpoint)) {
            return {-1, EFAULT};
        }
        return endpointInterface(endpoint) < 0 ? Reply{-1, ENOENT} : Reply{};
    }
    case USBDEVFS_SETINTERFACE: {
        usbdevfs_setinterface setting{};
        if (!load(resolve(arg, 0, sizeof setting), setting)) {
            return {-1, EFAULT};
        }
        if (setting.interface >= interfaces_.size() || setting.altsetting != 0) {
            return {-1, EINVAL};
        }
        const int error = claim(client, setting.interface);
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
        return controlIoctl(arg, vanished);
    case USBDEVFS_SUBMITURB:
        return submitUrb(client, arg, vanished);
    case USBDEVFS_DISCARDURB:
        // Every URB completes at submission, so none is still pending.
        return {-1, EINVAL};
    default:
        return {-1, ENOTTY};
    }
}

int UsbdevfsHandler::claim(UMockdevIoctlClient* client, unsigned interfaceNumber) {
    if (interfaceNumber >= interfaces_.size()) {
        return ENOENT;
    }
    auto& interface = interfaces_[interfaceNumber];
    if (interface.claimedBy == client) {
        return 0;
    }
    if (interface.claimedBy != nullptr || interface.driverBound) {
        return EBUSY;
    }
    interface.claimedBy = client;
    return 0;
}

int UsbdevfsHandler::release(UMockdevIoctlClient* client, unsigned interfaceNumber) {
    if (interfaceNumber >= interfaces_.size() || interfaces_[interfaceNumber].claimedBy != client) {
        return EINVAL;
    }
    interfaces_[interfaceNumber].claimedBy = nullptr;
    return 0;
}

const char* UsbdevfsHandler::driverName(unsigned interfaceNumber) const {
    if (interfaceNumber >= interfaces_.size()) {
        return nullptr;
    }
    const auto& interface = interfaces_[interfaceNumber];
    if (interface.claimedBy != nullptr) {
        return kUsbfsDriver;
    }
    return interface.driverBound ? kKernelDriver : nullptr;
}

UsbdevfsHandler::Reply UsbdevfsHandler::getDriver(UMockdevIoctlData* arg) {
    const auto data = resolve(arg, 0, sizeof(usbdevfs_getdriver));
    usbdevfs_getdriver request{};
    if (!load(data, request)) {
        return {-1, EFAULT};
    }
    const char* name = driverName(request.interface);
    if (name == nullptr) {
        return {-1, ENODATA};
    }
    std::strncpy(request.driver, name, sizeof request.driver - 1);
    store(data, request);
    return {};
}

UsbdevfsHandler::Reply UsbdevfsHandler::driverIoctl(UMockdevIoctlClient*, UMockdevIoctlData* arg) {
    usbdevfs_ioctl command{};
    if (!load(resolve(arg, 0, sizeof command), command)) {
        return {-1, EFAULT};
    }
    if (command.ifno < 0 || static_cast<std::size_t>(command.ifno) >= interfaces_.size()) {
        return {-1, EINVAL};
    }
    auto& interface = interfaces_[static_cast<std::size_t>(command.ifno)];
    switch (static_cast<unsigned long>(command.ioctl_code)) {
    case USBDEVFS_DISCONNECT:
        // Whatever driver holds the interface lets go, usbfs included.
        if (interface.claimedBy != nullptr) {
            interface.claimedBy = nullptr;
            return {};
        }
        if (interface.driverBound) {
            interface.driverBound = false;
            return {};
        }
        return {-1, ENODATA};
    case USBDEVFS_CONNECT:
        if (interface.claimedBy != nullptr || interface.driverBound) {
            return {-1, EBUSY};
        }
        interface.driverBound = true;
        return {1, 0}; // a driver was bound
    default:
        return {-1, ENOTTY};
    }
}

UsbdevfsHandler::Reply UsbdevfsHandler::disconnectClaim(UMockdevIoctlClient* client,
                                                        UMockdevIoctlData* arg) {
    usbdevfs_disconnect_claim request{};
    if (!load(resolve(arg, 0, sizeof request), request)) {
        return {-1, EFAULT};
    }
    if (request.interface >= interfaces_.size()) {
        return {-1, EINVAL};
    }
    request.driver[sizeof request.driver - 1] = '\0';
    if (const char* current = driverName(request.interface)) {
        const bool same = std::strcmp(current, request.driver) == 0;
        if ((request.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) && !same) {
            return {-1, EBUSY};
        }
        if ((request.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) && same) {
            return {-1, EBUSY};
        }
        auto& interface = interfaces_[request.interface];
        interface.claimedBy = nullptr;
        interface.driverBound = false;
    }
    const int error = claim(client, request.interface);
    return error == 0 ? Reply{} : Reply{-1, error};
}

UsbdevfsHandler::Reply UsbdevfsHandler::controlIoctl(UMockdevIoctlData* arg, bool& vanished) {
    const auto data = resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
    usbdevfs_ctrltransfer transfer{};
    if (!load(data, transfer)) {
        return {-1, EFAULT};
    }
    if (transfer.wLength > kMaxControlLength) {
        return {-1, EINVAL};
    }
    const auto buffer =
        resolve(data.get(), offsetof(usbdevfs_ctrltransfer, data), transfer.wLength);
    if (transfer.wLength > 0 && !buffer) {
        return {-1, EFAULT};
    }
    ControlSetup setup{transfer.bRequestType, transfer.bRequest, transfer.wValue, transfer.wIndex,
                       transfer.wLength};
    std::span<const std::uint8_t> out;
    if (!setup.deviceToHost() && buffer) {
        out = {buffer->data, transfer.wLength};
    }
    const auto result = state_.control(setup, out);
    switch (result.status) {
    case TransferStatus::Vanished:
        vanished = true;
        return {-1, ENODEV};
    case TransferStatus::Stalled:
        return {-1, EPIPE};
    case TransferStatus::Completed:
        break;
    }
    if (setup.deviceToHost()) {
        if (!result.data.empty()) {
            std::memcpy(buffer->data, result.data.data(), result.data.size());
        }
        return {static_cast<long>(result.data.size()), 0};
    }
    return {transfer.wLength, 0};
}

int UsbdevfsHandler::endpointInterface(unsigned endpoint) const {
    for (int channel = 0; channel < static_cast<int>(interfaces_.size()); ++channel) {
        if (endpoint == chipInEndpoint(channel) || endpoint == chipOutEndpoint(channel)) {
            return channel;
        }
    }
    return -1;
}

UsbdevfsHandler::Reply UsbdevfsHandler::submitUrb(UMockdevIoctlClient* client,
                                                  UMockdevIoctlData* arg, bool& vanished) {
    DataPtr urbData = resolve(arg, 0, sizeof(usbdevfs_urb));
    usbdevfs_urb urb{};
    if (!load(urbData, urb)) {
        return {-1, EFAULT};
    }
    if (urb.buffer_length < 0) {
        return {-1, EINVAL};
    }
    const auto length = static_cast<std::size_t>(urb.buffer_length);
    const auto buffer = resolve(urbData.get(), offsetof(usbdevfs_urb, buffer), length);
    if (length > 0 && !buffer) {
        return {-1, EFAULT};
    }

    urb.status = 0;
    urb.actual_length = 0;
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
        const Reply reply = completeControl(urb, buffer ? buffer->data : nullptr, length, vanished);
        if (reply.result < 0) {
            return reply;
        }
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK) {
        const int interface = endpointInterface(urb.endpoint);
        if (interface < 0) {
            return {-1, ENOENT};
        }
        if (const int error = claim(client, static_cast<unsigned>(interface)); error != 0) {
            return {-1, error};
        }
        if (urb.endpoint & 0x80) {
            // The chip's status bytes, and no received data.
            const std::uint8_t status[2] = {0x01, 0x60};
            const std::size_t n = std::min<std::size_t>(length, sizeof status);
            if (n > 0) {
                std::memcpy(buffer->data, status, n);
            }
            urb.actual_length = static_cast<int>(n);
        } else {
            urb.actual_length = urb.buffer_length;
        }
    } else {
        return {-1, EINVAL};
    }

    // Keep the local pointers resolve() put in; the status fields go back to
    // the client with the rest of the URB.
    usbdevfs_urb updated{};
    std::memcpy(&updated, urbData->data, sizeof updated);
    updated.status = urb.status;
    updated.actual_length = urb.actual_length;
    store(urbData, updated);

    clientState(client).reapable.push_back(urbData.release());
    return {};
}

UsbdevfsHandler::Reply UsbdevfsHandler::completeControl(usbdevfs_urb& urb, std::uint8_t* buffer,
                                                        std::size_t length, bool& vanished) {
    if (urb.endpoint != 0 || length < kSetupSize) {
        return {-1, EINVAL};
    }
    const auto setup = parseSetup(std::span<const std::uint8_t, kSetupSize>(buffer, kSetupSize));
    if (setup.length + kSetupSize > length) {
        return {-1, EINVAL};
    }
    const std::span<const std::uint8_t> out(buffer + kSetupSize, setup.length);
    const auto result = state_.control(setup, setup.deviceToHost() ? decltype(out){} : out);
    if (result.status == TransferStatus::Vanished) {
        vanished = true;
        return {-1, ENODEV};
    }
    if (result.status == TransferStatus::Stalled) {
        urb.status = -EPIPE;
    } else if (setup.deviceToHost()) {
        std::copy(result.data.begin(), result.data.end(), buffer + kSetupSize);
        urb.actual_length = static_cast<int>(result.data.size());
    } else {
        urb.actual_length = setup.length;
    }
    return {};
}

std::optional<UsbdevfsHandler::Reply> UsbdevfsHandler::submitLocal(int fd, usbdevfs_urb& urb) {
    if (urb.type != USBDEVFS_URB_TYPE_CONTROL) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (shutDown_ || !present_.load()) {
        return Reply{-1, ENODEV};
    }
    if (urb.buffer_length < 0) {
        return Reply{-1, EINVAL};
    }
    const auto length = static_cast<std::size_t>(urb.buffer_length);
    auto* buffer = static_cast<std::uint8_t*>(urb.buffer);
    if (length > 0 && buffer == nullptr) {
        return Reply{-1, EFAULT};
    }
    urb.status = 0;
    urb.actual_length = 0;
    bool vanished = false;
    const Reply reply = completeControl(urb, buffer, length, vanished);
    if (vanished) {
        onVanish_();
        return Reply{-1, ENODEV};
    }
    if (reply.result < 0) {
        return reply;
    }
    localReapable_[fd].push_back(&urb);
    return Reply{};
}

std::optional<UsbdevfsHandler::Reply> UsbdevfsHandler::reapLocal(int fd, void** slot) {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        return Reply{-1, ENODEV};
    }
    const auto it = localReapable_.find(fd);
    if (it != localReapable_.end() && !it->second.empty()) {
        if (slot == nullptr) {
            return Reply{-1, EFAULT};
        }
        *slot = it->second.front();
        it->second.pop_front();
        return Reply{};
    }
    const bool othersWaiting = std::any_of(clients_.begin(), clients_.end(), [](const auto& entry) {
        return !entry.second.reapable.empty();
    });
    if (othersWaiting) {
        return std::nullopt;
    }
    return Reply{-1, present_.load() ? EAGAIN : ENODEV};
}

void UsbdevfsHandler::closeLocal(int fd) {
    std::lock_guard lock(mutex_);
    localReapable_.erase(fd);
}

UsbdevfsHandler::Reply UsbdevfsHandler::reapUrb(UMockdevIoctlClient* client,
                                                UMockdevIoctlData* arg) {
    const auto it = clients_.find(client);
    if (it == clients_.end() || it->second.reapable.empty()) {
        return {-1, present_.load() ? EAGAIN : ENODEV};
    }
    const auto slot = resolve(arg, 0, sizeof(void*));
    if (!slot) {
        return {-1, EFAULT};
    }
    DataPtr urb(it->second.reapable.front());
    it->second.reapable.pop_front();
    umockdev_ioctl_data_set_ptr(slot.get(), 0, urb.get());
    return {};
}

} // namespace rarizoz::emulator

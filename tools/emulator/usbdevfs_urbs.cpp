/*
 * Runs control transfers and URBs against the emulated chip and keeps finished URBs until the
 * client reaps them. A URB completes while it is being submitted, so the queues hold results and
 * no pending work. There are two sets: reapable_ holds referenced umockdev data per client,
 * localReapable_ holds plain pointers to a local client's own URBs per descriptor. Both submission
 * routes share completeControl, and bulk URBs first claim their interface. The handler's mutex
 * must be held throughout.
 */
#include "tools/emulator/usbdevfs_urbs.hpp"

#include "tools/emulator/usb_descriptors.hpp"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rarizoz::emulator {

namespace {

// A control URB's buffer starts with this many bytes of setup packet, and its data follows them.
constexpr std::size_t kSetupSize = 8;
// Limits control() alone: 4096 passes and 4097 gets EINVAL. A control URB is bounded by its own
// buffer instead.
constexpr std::size_t kMaxControlLength = 4096;

} // namespace

IoctlReply UrbQueues::control(UMockdevIoctlData* arg, bool& vanished) {
    const auto data = resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
    usbdevfs_ctrltransfer transfer{};
    if (!load(data, transfer)) {
        return {-1, EFAULT};
    }
    if (transfer.wLength > kMaxControlLength) {
        return {-1, EINVAL};
    }
    // Resolved from data and not from arg, because the pointer to follow lies inside the transfer
    // structure. A length of 0 gives null here, which is fine.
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
        // Only the flag is set here; taking the device off the bus is left to the handler.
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
        // The count is what the chip returned and may be below wLength: 18 bytes for a request of
        // 64 give 18.
        return {static_cast<long>(result.data.size()), 0};
    }
    return {transfer.wLength, 0};
}

// The channel's index doubles as its interface number. Endpoint 0 belongs to no channel, and both
// callers turn -1 into ENOENT.
int UrbQueues::endpointInterface(unsigned endpoint) const {
    for (int channel = 0; channel < static_cast<int>(interfaces_.count()); ++channel) {
        if (endpoint == chipInEndpoint(channel) || endpoint == chipOutEndpoint(channel)) {
            return channel;
        }
    }
    return -1;
}

IoctlReply UrbQueues::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool& vanished) {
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
        const IoctlReply reply =
            completeControl(urb, buffer ? buffer->data : nullptr, length, vanished);
        // A refused URB returns before the queue and is never reaped. A stall is no refusal: it
        // gives result 0, and the error travels in the URB's status.
        if (reply.result < 0) {
            return reply;
        }
    } else if (urb.type == USBDEVFS_URB_TYPE_BULK) {
        const int interface = endpointInterface(urb.endpoint);
        if (interface < 0) {
            return {-1, ENOENT};
        }
        // A bulk URB claims a free interface by itself, and fails with EBUSY while ftdi_sio or
        // another client has it.
        if (const int error = interfaces_.claim(client, static_cast<unsigned>(interface));
            error != 0) {
            return {-1, error};
        }
        if (urb.endpoint & 0x80) {
            // The chip's status bytes, and no received data.
            const std::uint8_t status[2] = {0x01, 0x60};
            // A buffer of 512 bytes gets 2, one of 1 byte gets 1. With length 0 the buffer may be
            // null, so the copy is skipped.
            const std::size_t n = std::min<std::size_t>(length, sizeof status);
            if (n > 0) {
                std::memcpy(buffer->data, status, n);
            }
            urb.actual_length = static_cast<int>(n);
        } else {
            // The whole length counts as written; the bytes themselves are not looked at.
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

    // The queue takes over the reference, which reap, forget or clear must give back.
    reapable_[client].push_back(urbData.release());
    return {};
}

IoctlReply UrbQueues::completeControl(usbdevfs_urb& urb, std::uint8_t* buffer, std::size_t length,
                                      bool& vanished) {
    // The length test also rules out a null buffer, since both callers refuse one whose length is
    // above 0.
    if (urb.endpoint != 0 || length < kSetupSize) {
        return {-1, EINVAL};
    }
    const auto setup = parseSetup(std::span<const std::uint8_t, kSetupSize>(buffer, kSetupSize));
    // The data stage must fit behind the setup packet. A setup length of 64 needs 72 bytes, so a
    // buffer of 70 gets EINVAL.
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
        // Data goes behind the setup packet, but actual_length leaves those 8 bytes out: 18 bytes
        // of data fill offsets 8 to 25 and count as 18.
        std::copy(result.data.begin(), result.data.end(), buffer + kSetupSize);
        urb.actual_length = static_cast<int>(result.data.size());
    } else {
        urb.actual_length = setup.length;
    }
    return {};
}

IoctlReply UrbQueues::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool present) {
    const auto it = reapable_.find(client);
    if (it == reapable_.end() || it->second.empty()) {
        return {-1, present ? EAGAIN : ENODEV};
    }
    // Resolved before the URB is taken off, so a bad pointer leaves it queued for another reap.
    const auto slot = resolve(arg, 0, sizeof(void*));
    if (!slot) {
        return {-1, EFAULT};
    }
    // URBs come back in the order they were submitted. This takes the queue's reference and drops
    // it on return.
    DataPtr urb(it->second.front());
    it->second.pop_front();
    umockdev_ioctl_data_set_ptr(slot.get(), 0, urb.get());
    return {};
}

void UrbQueues::forget(UMockdevIoctlClient* client) {
    const auto it = reapable_.find(client);
    if (it == reapable_.end()) {
        return;
    }
    for (auto* urb : it->second) {
        g_object_unref(urb);
    }
    reapable_.erase(it);
}

void UrbQueues::clear() {
    for (auto& [client, urbs] : reapable_) {
        for (auto* urb : urbs) {
            g_object_unref(urb);
        }
    }
    // Local URBs belong to their client, so their pointers are dropped with nothing to
    // unreference.
    reapable_.clear();
    localReapable_.clear();
}

IoctlReply UrbQueues::submitLocal(int fd, usbdevfs_urb& urb, bool& vanished) {
    if (urb.buffer_length < 0) {
        return {-1, EINVAL};
    }
    const auto length = static_cast<std::size_t>(urb.buffer_length);
    auto* buffer = static_cast<std::uint8_t*>(urb.buffer);
    if (length > 0 && buffer == nullptr) {
        return {-1, EFAULT};
    }
    urb.status = 0;
    urb.actual_length = 0;
    const IoctlReply reply = completeControl(urb, buffer, length, vanished);
    if (reply.result < 0) {
        return reply;
    }
    // Only the address is kept, so the client must leave the URB in place until it is reaped or
    // the descriptor is closed.
    localReapable_[fd].push_back(&urb);
    return {};
}

std::optional<IoctlReply> UrbQueues::reapLocal(int fd, void** slot, bool present) {
    const auto it = localReapable_.find(fd);
    if (it != localReapable_.end() && !it->second.empty()) {
        if (slot == nullptr) {
            return IoctlReply{-1, EFAULT};
        }
        *slot = it->second.front();
        it->second.pop_front();
        return IoctlReply{};
    }
    // Reached only when this descriptor has nothing queued. The queues of umockdev's clients are
    // not tied to an fd here, so one waiting URB of any of them sends the reap to umockdev.
    const bool othersWaiting = std::any_of(reapable_.begin(), reapable_.end(),
                                           [](const auto& entry) { return !entry.second.empty(); });
    if (othersWaiting) {
        return std::nullopt;
    }
    return IoctlReply{-1, present ? EAGAIN : ENODEV};
}

void UrbQueues::closeLocal(int fd) {
    localReapable_.erase(fd);
}

} // namespace rarizoz::emulator

// A chip's transfers through usbfs: synchronous control transfers
// (USBDEVFS_CONTROL), and URBs, control ones answered from the chip's
// ChipState and bulk ones on its channels' endpoints, each completed at
// submission and kept for its client's reap. Not thread-safe: the handler's
// mutex guards it.
#pragma once

#include "tools/emulator/chip_state.hpp"
#include "tools/emulator/usbdevfs_data.hpp"
#include "tools/emulator/usbdevfs_interfaces.hpp"

#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

struct usbdevfs_urb;

namespace rarizoz::emulator {

class UrbQueues {
public:
    // A bulk URB claims its channel's interface for its client, as usbfs does.
    UrbQueues(ChipState& state, InterfaceBindings& interfaces)
        : state_(state), interfaces_(interfaces) {}
    ~UrbQueues() { clear(); }
    UrbQueues(const UrbQueues&) = delete;
    UrbQueues& operator=(const UrbQueues&) = delete;

    // Each sets vanished when the chip left the bus during the transfer.
    IoctlReply control(UMockdevIoctlData* arg, bool& vanished);
    // SUBMITURB and REAPURB[NDELAY] of one of umockdev's clients.
    IoctlReply submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool& vanished);
    IoctlReply reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool present);
    // The client's descriptor was closed: its unreaped URBs go.
    void forget(UMockdevIoctlClient* client);
    // Every queued URB goes.
    void clear();

    // A control URB of a client in this process, on its descriptor fd with
    // the client's own memory (local_ioctl.hpp).
    IoctlReply submitLocal(int fd, usbdevfs_urb& urb, bool& vanished);
    // nullopt while URBs of umockdev's clients wait: umockdev answers then.
    std::optional<IoctlReply> reapLocal(int fd, void** slot, bool present);
    void closeLocal(int fd);

    // The channel whose bulk endpoint that is, or -1.
    int endpointInterface(unsigned endpoint) const;

private:
    // Answers a control URB from its setup packet in buffer: its status, its
    // actual length and the IN data stage.
    IoctlReply completeControl(usbdevfs_urb& urb, std::uint8_t* buffer, std::size_t length,
                               bool& vanished);

    ChipState& state_;
    InterfaceBindings& interfaces_;
    // Completed URBs of umockdev's clients, owned references.
    std::map<UMockdevIoctlClient*, std::deque<UMockdevIoctlData*>> reapable_;
    // Completed control URBs of this process's descriptors, the client's own.
    std::map<int, std::deque<usbdevfs_urb*>> localReapable_;
};

} // namespace rarizoz::emulator

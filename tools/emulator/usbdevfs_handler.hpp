// Answers the usbdevfs ioctls a client (libusb) issues on an emulated chip's
// /dev/bus/usb node: interface claims and kernel-driver binding
// (usbdevfs_interfaces.hpp), control and bulk transfers with their reaping
// (usbdevfs_urbs.hpp). Runs on umockdev's worker thread, and for the URBs of
// a client in this process on that client's thread (local_ioctl.hpp).
#pragma once

#include "tools/emulator/chip_state.hpp"
#include "tools/emulator/usbdevfs_data.hpp"
#include "tools/emulator/usbdevfs_interfaces.hpp"
#include "tools/emulator/usbdevfs_urbs.hpp"

#include <umockdev.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct usbdevfs_urb;

namespace rarizoz::emulator {

class UsbdevfsHandler {
public:
    // What the handler asks of the bus. Each runs with the handler's mutex
    // held, so whatever lock they take comes after it, never before.
    struct Hooks {
        // A transfer made the chip leave the bus: it must take the device off
        // the bus and set present to false before it returns.
        std::function<void()> vanish;
        InterfaceBindings::Driver driver;
    };

    // driverBound: whether ftdi_sio holds every interface from the start. The
    // signal connections share ownership of the handler, so an ioctl still on
    // its way finds it alive after the owner let go; shutdown() makes it
    // answer no more.
    static std::shared_ptr<UsbdevfsHandler>
    create(ChipState& state, const std::atomic<bool>& present, Hooks hooks, bool driverBound);
    ~UsbdevfsHandler();
    UsbdevfsHandler(const UsbdevfsHandler&) = delete;
    UsbdevfsHandler& operator=(const UsbdevfsHandler&) = delete;

    UMockdevIoctlBase* ioctlBase() const { return base_; }

    bool kernelDriverBound(int interfaceNumber) const;
    // ftdi_sio takes every interface no driver holds, where it takes the
    // chip's pair (after a write to new_id). Call with no lock held that the
    // hooks take.
    void attachFreeInterfaces();

    using Reply = IoctlReply;

    // SUBMITURB and REAPURB[NDELAY] of a client in this process, on the
    // descriptor fd, with the client's own memory: a control URB completes at
    // once and waits in that descriptor's queue for its reap. nullopt where
    // umockdev must answer: a bulk URB (its claim is held by umockdev's
    // client of the descriptor), or a reap while URBs of umockdev's clients
    // wait.
    std::optional<Reply> submitLocal(int fd, usbdevfs_urb& urb);
    std::optional<Reply> reapLocal(int fd, void** slot);
    // The descriptor was closed: its unreaped URBs go, as at usbfs's close.
    void closeLocal(int fd);

    // Waits for an ioctl being answered, then answers every later one with
    // ENODEV without touching the chip again. Call before the chip's state or
    // its present flag go away.
    void shutdown();

private:
    UsbdevfsHandler(ChipState& state, const std::atomic<bool>& present, Hooks hooks,
                    bool driverBound);
    static void releaseLink(gpointer link, GClosure* closure);

    static gboolean onHandleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                  gpointer self);
    static void onClientConnected(UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                  gpointer self);

    void handle(UMockdevIoctlClient* client);
    Reply dispatch(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg,
                   bool& vanished);

    // These expect mutex_ held.
    void know(UMockdevIoctlClient* client);
    void sweepClosedClients();

    ChipState& state_;
    const std::atomic<bool>& present_;
    std::function<void()> onVanish_;
    UMockdevIoctlBase* base_ = nullptr;
    std::vector<gulong> signalHandlers_;

    // Held while an ioctl is answered, the chip's vanishing included.
    mutable std::mutex mutex_;
    bool shutDown_ = false;
    InterfaceBindings interfaces_;
    UrbQueues urbs_;
    std::set<UMockdevIoctlClient*> clients_; // umockdev's clients, referenced
};

} // namespace rarizoz::emulator

// Answers the usbdevfs ioctls a client (libusb) issues on an emulated chip's
// /dev/bus/usb node: interface claims and kernel-driver binding, control and
// bulk URBs with their reaping. Runs on umockdev's worker thread, and for the
// URBs of a client in this process on that client's thread (local_ioctl.hpp).
#pragma once

#include "tools/emulator/chip_state.hpp"

#include <umockdev.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct usbdevfs_urb;

namespace rarizoz::emulator {

class UsbdevfsHandler {
public:
    // onVanish runs on the worker thread when a transfer makes the chip leave
    // the bus; it must take the device off the bus and set present to false
    // before it returns. The signal connections share ownership of the
    // handler, so an ioctl still on its way finds it alive after the owner let
    // go; shutdown() makes it answer no more.
    static std::shared_ptr<UsbdevfsHandler>
    create(ChipState& state, const std::atomic<bool>& present, std::function<void()> onVanish);
    ~UsbdevfsHandler();
    UsbdevfsHandler(const UsbdevfsHandler&) = delete;
    UsbdevfsHandler& operator=(const UsbdevfsHandler&) = delete;

    UMockdevIoctlBase* ioctlBase() const { return base_; }

    bool kernelDriverBound(int interfaceNumber) const;

    // An ioctl's return value and errno.
    struct Reply {
        long result = 0;
        int error = 0;
    };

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
    UsbdevfsHandler(ChipState& state, const std::atomic<bool>& present,
                    std::function<void()> onVanish);
    static void releaseLink(gpointer link, GClosure* closure);

    struct Interface {
        bool driverBound = true;
        UMockdevIoctlClient* claimedBy = nullptr;
    };
    struct Client {
        std::deque<UMockdevIoctlData*> reapable; // completed URBs, owned references
    };

    static gboolean onHandleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                  gpointer self);
    static void onClientConnected(UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                  gpointer self);

    void handle(UMockdevIoctlClient* client);
    Reply dispatch(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg,
                   bool& vanished);

    // These expect mutex_ held.
    Client& clientState(UMockdevIoctlClient* client);
    void sweepClosedClients();
    int claim(UMockdevIoctlClient* client, unsigned interfaceNumber);
    int release(UMockdevIoctlClient* client, unsigned interfaceNumber);
    const char* driverName(unsigned interfaceNumber) const;
    Reply getDriver(UMockdevIoctlData* arg);
    Reply driverIoctl(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply disconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply controlIoctl(UMockdevIoctlData* arg, bool& vanished);
    Reply submitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool& vanished);
    // Answers a control URB from its setup packet in buffer: its status, its
    // actual length and the IN data stage.
    Reply completeControl(usbdevfs_urb& urb, std::uint8_t* buffer, std::size_t length,
                          bool& vanished);
    Reply reapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    int endpointInterface(unsigned endpoint) const;

    ChipState& state_;
    const std::atomic<bool>& present_;
    std::function<void()> onVanish_;
    UMockdevIoctlBase* base_ = nullptr;
    std::vector<gulong> signalHandlers_;

    // Held while an ioctl is answered, the chip's vanishing included.
    mutable std::mutex mutex_;
    bool shutDown_ = false;
    std::vector<Interface> interfaces_;
    std::map<UMockdevIoctlClient*, Client> clients_;
    // Completed control URBs of this process's descriptors, the client's own.
    std::map<int, std::deque<usbdevfs_urb*>> localReapable_;
};

} // namespace rarizoz::emulator

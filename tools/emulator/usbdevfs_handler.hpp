// Answers the usbdevfs ioctls a client (libusb) issues on an emulated chip's
// /dev/bus/usb node: interface claims and kernel-driver binding, control and
// bulk URBs with their reaping. Runs on umockdev's worker thread.
#pragma once

#include "tools/emulator/chip_state.hpp"

#include <umockdev.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

    // Waits for an ioctl being answered, then answers every later one with
    // ENODEV without touching the chip again. Call before the chip's state or
    // its present flag go away.
    void shutdown();

private:
    UsbdevfsHandler(ChipState& state, const std::atomic<bool>& present,
                    std::function<void()> onVanish);
    static void releaseLink(gpointer link, GClosure* closure);

    struct Reply {
        long result = 0;
        int error = 0;
    };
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
};

} // namespace rarizoz::emulator

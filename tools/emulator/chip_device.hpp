// An emulated chip on the bus: its sysfs record, its state, the handler of
// its /dev/bus/usb node, and what it asks of the bus it is on (ChipHost).
#pragma once

#include "tools/emulator/chip_state.hpp"
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/usbdevfs_handler.hpp"

#include <umockdev.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rarizoz::emulator {

class ChipDevice;

// What a chip asks of its bus. vanished, driverTakes and driverMoved run on
// the thread answering the chip's ioctl, with its handler's mutex held, so the
// bus's locks come after that one; settle and ttyNumber run with no lock of
// the chip's held.
class ChipHost {
public:
    // A transfer made the chip leave the bus.
    virtual void vanished(ChipDevice& chip) = 0;
    // Whether ftdi_sio takes the pair the chip enumerated with.
    virtual bool driverTakes(const ChipDevice& chip) = 0;
    // ftdi_sio took (true) or let go of (false) that interface.
    virtual void driverMoved(ChipDevice& chip, unsigned interface, bool bound) = 0;
    // Takes every write to the driver's files that completed before the call.
    virtual void settle() = 0;
    // The ttyUSB number of that interface's port while ftdi_sio holds it.
    virtual std::optional<int> ttyNumber(const ChipDevice& chip, unsigned interface) = 0;

protected:
    ~ChipHost() = default;
};

class ChipDevice final : public Chip {
public:
    // driverBound: whether ftdi_sio holds every interface from the plug on.
    ChipDevice(const ChipModel& model, const std::filesystem::path& file,
               const std::vector<std::uint8_t>& contents, Enumeration enumeration,
               UsbDeviceRecord record, ChipHost& host, bool driverBound);
    ~ChipDevice() override { handler_->shutdown(); }
    ChipDevice(const ChipDevice&) = delete;
    ChipDevice& operator=(const ChipDevice&) = delete;

    ChipType type() const override { return state_.type(); }
    const ChipModel& model() const override { return state_.model(); }
    const std::filesystem::path& imageFile() const override { return state_.imageFile(); }
    std::string sysfsPath() const override { return "/sys" + recordDevicePath(record_); }
    int busNumber() const override { return record_.busNumber; }
    int deviceAddress() const override { return record_.deviceAddress; }
    std::string devicePath() const override { return recordNodePath(record_); }
    const ChipIdentity& identity() const override { return state_.enumeration().identity; }
    std::vector<std::uint8_t> eeprom() const override { return state_.eeprom(); }
    bool imageFileFailed() const override { return state_.imageFileFailed(); }
    void failEepromReadAt(unsigned k) override { state_.failEepromReadAt(k); }
    void failEepromWriteAt(unsigned k) override { state_.failEepromWriteAt(k); }
    void unplugAtTransfer(unsigned k) override { state_.unplugAtTransfer(k); }
    void failTransferAt(unsigned k) override { state_.failTransferAt(k); }
    void failEepromWritesFrom(unsigned k) override { state_.failEepromWritesFrom(k); }
    void setWritesIgnored(bool ignored) override { state_.setWritesIgnored(ignored); }
    void setWritesForgotten(bool forgotten) override { state_.setWritesForgotten(forgotten); }
    unsigned transferCount(Request request) const override { return state_.transferCount(request); }
    unsigned transferCount() const override { return state_.transferCount(); }
    void resetCounters() override { state_.resetCounters(); }
    bool kernelDriverBound(int interfaceNumber) const override;
    std::string interfaceDriver(int interfaceNumber) const override;
    std::string interfaceTty(int interfaceNumber) const override;
    bool present() const override { return present_.load(); }

    const UsbDeviceRecord& record() const { return record_; }
    // The interfaces' sysfs paths without /sys, by interface number.
    const std::vector<std::string>& interfacePaths() const { return interfacePaths_; }
    UsbId enumeratedId() const { return {identity().vendorId, identity().productId}; }
    UMockdevIoctlBase* ioctlBase() const { return handler_->ioctlBase(); }
    const std::shared_ptr<UsbdevfsHandler>& handler() const { return handler_; }
    void setPresent(bool present) { present_.store(present); }
    void shutdown() { handler_->shutdown(); }

private:
    std::optional<int> ttyNumber(int interfaceNumber) const;

    const UsbDeviceRecord record_;
    const std::vector<std::string> interfacePaths_;
    std::atomic<bool> present_{false};
    ChipState state_;
    ChipHost& host_;
    std::shared_ptr<UsbdevfsHandler> handler_;
};

} // namespace rarizoz::emulator

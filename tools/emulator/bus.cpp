#include "tools/emulator/chip_state.hpp"
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/image_file.hpp"
#include "tools/emulator/local_ioctl.hpp"
#include "tools/emulator/testbed.hpp"
#include "tools/emulator/usb_descriptors.hpp"
#include "tools/emulator/usb_strings.hpp"
#include "tools/emulator/usbdevfs_handler.hpp"

#include <umockdev.h>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

namespace rarizoz::emulator {

namespace {

constexpr int kBusNumber = 1;
constexpr int kRootHubAddress = 1;
constexpr int kMaxAddress = 127;

std::atomic<bool> busExists{false};

std::filesystem::path normalised(const std::filesystem::path& file) {
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file), error);
    return error ? std::filesystem::absolute(file).lexically_normal() : path;
}

// What the kernel would have read from a string descriptor: valid UTF-8,
// nothing after a NUL.
std::string asKernelString(const std::string& text) {
    return utf16ToUtf8(utf8ToUtf16Lossy(text.substr(0, text.find('\0'))));
}

class ChipDevice final : public Chip {
public:
    ChipDevice(const ChipModel& model, const std::filesystem::path& file,
               const std::vector<std::uint8_t>& contents, Enumeration enumeration,
               UsbDeviceRecord record, std::function<void(ChipDevice&)> vanish)
        : record_(std::move(record)), state_(model, file, contents, std::move(enumeration)),
          handler_(UsbdevfsHandler::create(state_, present_,
                                           [this, vanish = std::move(vanish)] { vanish(*this); })) {
    }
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
    unsigned transferCount(Request request) const override { return state_.transferCount(request); }
    unsigned transferCount() const override { return state_.transferCount(); }
    void resetCounters() override { state_.resetCounters(); }
    bool kernelDriverBound(int interfaceNumber) const override {
        return handler_->kernelDriverBound(interfaceNumber);
    }
    bool present() const override { return present_.load(); }

    const UsbDeviceRecord& record() const { return record_; }
    UMockdevIoctlBase* ioctlBase() const { return handler_->ioctlBase(); }
    const std::shared_ptr<UsbdevfsHandler>& handler() const { return handler_; }
    void setPresent(bool present) { present_.store(present); }
    void shutdown() { handler_->shutdown(); }

private:
    const UsbDeviceRecord record_;
    std::atomic<bool> present_{false};
    ChipState state_;
    std::shared_ptr<UsbdevfsHandler> handler_;
};

} // namespace

struct Bus::Impl {
    // Guards the testbed and the device table: a chip may leave the bus from
    // umockdev's worker thread while the owner plugs another.
    std::mutex mutex;
    std::unique_ptr<Testbed> testbed;
    std::vector<std::unique_ptr<ChipDevice>> chips;
    std::set<int> usedPorts;
    std::set<int> usedAddresses{kRootHubAddress};
    int lastAddress = kRootHubAddress;

    int allocatePort() const {
        int port = 1;
        while (usedPorts.count(port) != 0) {
            ++port;
        }
        return port;
    }

    // Addresses count up as the kernel hands them out, wrapping past 127.
    int allocateAddress() {
        for (int tries = 0; tries < kMaxAddress; ++tries) {
            lastAddress = lastAddress >= kMaxAddress ? 2 : lastAddress + 1;
            if (usedAddresses.count(lastAddress) == 0) {
                return lastAddress;
            }
        }
        throw EmulatorError("the emulated bus is full");
    }

    // As the kernel does: "add" for the device, then for each interface, each once its
    // record is whole; then "bind" once the device's driver (usb) took it.
    void addRecord(const UsbDeviceRecord& record) {
        const std::string device = "/sys" + recordDevicePath(record);
        testbed->add(recordDeviceText(record), device);
        const std::vector<std::string> paths = recordInterfacePaths(record);
        const std::vector<std::string> texts = recordInterfaceTexts(record);
        for (std::size_t i = 0; i < paths.size() && i < texts.size(); ++i) {
            testbed->add(texts[i], "/sys" + paths[i]);
        }
        testbed->uevent(device, "bind");
        usedPorts.insert(record.port);
        usedAddresses.insert(record.deviceAddress);
    }

    ChipDevice* findPresent(const std::filesystem::path& file) {
        for (const auto& chip : chips) {
            if (chip->present() && chip->imageFile() == file) {
                return chip.get();
            }
        }
        return nullptr;
    }

    ChipDevice& plug(const ChipModel& model, const std::filesystem::path& imageFile,
                     const ChipIdentity* enumerated) {
        if (!partFits(model.type, model.eeprom)) {
            throw EmulatorError("a " + std::string(chipTypeName(model.type)) + " cannot carry a " +
                                std::string(eepromPartName(model.eeprom)));
        }
        const auto file = normalised(imageFile);
        std::lock_guard lock(mutex);
        if (findPresent(file) != nullptr) {
            throw EmulatorError("a chip served from " + file.string() + " is already plugged in");
        }
        const auto contents = readImageFile(file);
        if (!contents) {
            throw EmulatorError("cannot read the EEPROM image " + file.string());
        }
        auto enumeration = enumerationFromImage(model, eepromFromFile(model, *contents));
        if (enumerated != nullptr) {
            enumeration.identity = *enumerated;
            enumeration.identity.manufacturer = asKernelString(enumerated->manufacturer);
            enumeration.identity.description = asKernelString(enumerated->description);
            enumeration.identity.serial = asKernelString(enumerated->serial);
        }

        UsbDeviceRecord record;
        record.busNumber = kBusNumber;
        record.port = allocatePort();
        record.deviceAddress = allocateAddress();
        record.speedMbps = chipHighSpeed(model.type) ? 480 : 12;
        record.manufacturer = enumeration.identity.manufacturer;
        record.product = enumeration.identity.description;
        record.serial = enumeration.identity.serial;
        record.descriptors = chipSysfsDescriptors(model.type, enumeration);

        auto chip = std::make_unique<ChipDevice>(model, file, *contents, std::move(enumeration),
                                                 record, [this](ChipDevice& gone) {
                                                     std::lock_guard vanishLock(mutex);
                                                     takeOff(gone);
                                                 });

        // The handler must answer before the "add" uevent goes out.
        const std::string node = recordNodePath(record);
        testbed->attachIoctl(node, chip->ioctlBase());
        chip->setPresent(true);
        try {
            addRecord(record);
        } catch (...) {
            chip->setPresent(false);
            testbed->detachIoctl(node);
            throw;
        }
        registerLocalNode(testbed->root() + node, chip->handler());
        chips.push_back(std::move(chip));
        return *chips.back();
    }

    // Expects mutex held.
    void takeOff(ChipDevice& chip) {
        if (!chip.present()) {
            return;
        }
        chip.setPresent(false);
        unregisterLocalNode(*chip.handler());
        const auto& record = chip.record();
        const std::string sysfs = chip.sysfsPath();
        const std::string node = recordNodePath(record);
        // The kernel's order: each interface goes, then the device lets go of its driver and
        // goes. No interface has a driver in sysfs, so none is unbound.
        for (const std::string& interface : recordInterfacePaths(record)) {
            testbed->remove("/sys" + interface);
        }
        testbed->uevent(sysfs, "unbind");
        testbed->remove(sysfs);
        testbed->detachIoctl(node);
        std::error_code ignored;
        std::filesystem::remove(testbed->root() + node, ignored);
        usedPorts.erase(record.port);
        usedAddresses.erase(record.deviceAddress);
    }
};

Bus::Bus() : impl_(std::make_unique<Impl>()) {
    if (busExists.exchange(true)) {
        throw EmulatorError("another emulated bus exists in this process");
    }
    // umockdev's preload yields with usleep(0) after every emulated ioctl, which
    // sleeps for the thread's timer slack, 50 us by default: 150 us in every
    // control transfer, which takes three ioctls. Threads and processes started
    // from here on inherit the slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    UsbDeviceRecord hub;
    hub.busNumber = kBusNumber;
    hub.deviceAddress = kRootHubAddress;
    hub.port = 0;
    hub.speedMbps = 480;
    hub.manufacturer = "Linux 6.1.0 xhci-hcd";
    hub.product = "xHCI Host Controller";
    hub.serial = "0000:00:14.0";
    hub.descriptors = rootHubSysfsDescriptors();
    try {
        impl_->testbed = std::make_unique<Testbed>();
        std::lock_guard lock(impl_->mutex);
        impl_->addRecord(hub);
        impl_->usedPorts.erase(0);
    } catch (...) {
        impl_->testbed.reset();
        busExists = false;
        throw;
    }
}

Bus::~Bus() {
    // umockdev's worker thread may still be answering a client: the chips
    // stop answering first (a chip vanishing right now completes), then the
    // testbed goes.
    for (const auto& chip : impl_->chips) {
        unregisterLocalNode(*chip->handler());
        chip->shutdown();
    }
    impl_->testbed.reset();
    impl_->chips.clear();
    busExists = false;
}

Chip& Bus::plug(const ChipModel& model, const std::filesystem::path& imageFile) {
    return impl_->plug(model, imageFile, nullptr);
}

Chip& Bus::plugWithIdentity(const ChipModel& model, const std::filesystem::path& imageFile,
                            const ChipIdentity& enumerated) {
    return impl_->plug(model, imageFile, &enumerated);
}

void Bus::unplug(Chip& chip) {
    std::lock_guard lock(impl_->mutex);
    for (const auto& owned : impl_->chips) {
        if (owned.get() == &chip) {
            impl_->takeOff(*owned);
            return;
        }
    }
}

Chip* Bus::find(const std::filesystem::path& imageFile) {
    const auto file = normalised(imageFile);
    std::lock_guard lock(impl_->mutex);
    return impl_->findPresent(file);
}

std::vector<std::filesystem::path> Bus::failedImageFiles() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::filesystem::path> files;
    for (const auto& chip : impl_->chips) {
        if (chip->imageFileFailed()) {
            files.push_back(chip->imageFile());
        }
    }
    return files;
}

void Bus::plugForeignDevice(std::uint16_t vendorId, std::uint16_t productId,
                            std::uint16_t bcdDevice, const std::string& product,
                            const std::string& serial) {
    std::lock_guard lock(impl_->mutex);
    UsbDeviceRecord record;
    record.busNumber = kBusNumber;
    record.port = impl_->allocatePort();
    record.deviceAddress = impl_->allocateAddress();
    record.speedMbps = 480;
    record.product = asKernelString(product);
    record.serial = asKernelString(serial);
    record.descriptors = foreignSysfsDescriptors(vendorId, productId, bcdDevice,
                                                 !record.product.empty(), !record.serial.empty());
    impl_->addRecord(record);
}

std::string Bus::rootDirectory() const {
    return impl_->testbed->root();
}

bool Bus::preloadActive() {
    return umockdev_in_mock_environment();
}

} // namespace rarizoz::emulator

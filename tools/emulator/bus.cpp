#include "tools/emulator/chip_device.hpp"
#include "tools/emulator/device_record.hpp"
#include "tools/emulator/driver_id_files.hpp"
#include "tools/emulator/driver_ids.hpp"
#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"
#include "tools/emulator/image_file.hpp"
#include "tools/emulator/local_ioctl.hpp"
#include "tools/emulator/serial_ports.hpp"
#include "tools/emulator/testbed.hpp"
#include "tools/emulator/usb_descriptors.hpp"
#include "tools/emulator/usb_strings.hpp"

#include <umockdev.h>

#include <sys/prctl.h>

#include <atomic>
#include <cstdio>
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

// For what goes wrong on a thread that answers a client, which has no
// caller to take an exception.
void report(const EmulatorError& error) {
    std::fprintf(stderr, "rarizoz-emulator: %s\n", error.what());
}

} // namespace

struct Bus::Impl final : ChipHost {
    DriverIdTable driverIds;

    // Guards the testbed, the serial ports and the device table: a chip may
    // leave the bus, or its driver move, on umockdev's worker thread while
    // the owner plugs another. Taken after a chip handler's mutex, never
    // before.
    std::mutex mutex;
    std::unique_ptr<Testbed> testbed;
    std::unique_ptr<SerialPorts> ports;
    std::vector<std::unique_ptr<ChipDevice>> chips;
    std::set<int> usedPorts;
    std::set<int> usedAddresses{kRootHubAddress};
    int lastAddress = kRootHubAddress;

    // Its thread binds chips through their handlers, so it takes no lock above.
    std::unique_ptr<DriverIdFiles> driverFiles;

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
    // record is whole, and right after its "add" the driver's binding where ftdi_sio takes
    // the chip; then "bind" once the device's driver (usb) took it.
    void addRecord(const UsbDeviceRecord& record, bool driverBound) {
        const std::string device = "/sys" + recordDevicePath(record);
        testbed->add(recordDeviceText(record), device);
        const std::vector<std::string> paths = recordInterfacePaths(record);
        const std::vector<std::string> texts = recordInterfaceTexts(record);
        for (std::size_t i = 0; i < paths.size() && i < texts.size(); ++i) {
            testbed->add(texts[i], "/sys" + paths[i]);
            if (driverBound) {
                ports->bind(paths[i]);
            }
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
        // A pair written to new_id before the plug counts at the plug.
        settle();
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
        record.descriptors = chipSysfsDescriptors(model, enumeration);

        const bool driverBound =
            driverIds.takes({enumeration.identity.vendorId, enumeration.identity.productId});
        auto chip = std::make_unique<ChipDevice>(model, file, *contents, std::move(enumeration),
                                                 record, *this, driverBound);

        // The handler must answer before the "add" uevent goes out.
        const std::string node = recordNodePath(record);
        testbed->attachIoctl(node, chip->ioctlBase());
        chip->setPresent(true);
        try {
            addRecord(record, driverBound);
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
        // The kernel's order: each interface lets go of its driver and goes, then the device
        // lets go of its own and goes.
        for (const std::string& interface : chip.interfacePaths()) {
            ports->unbind(interface);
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

    // After a write to new_id: ftdi_sio takes every interface of a present chip it takes
    // that no driver holds. The handlers' locks come before the bus's, so the chips are
    // looked up first and bound after.
    void attachAll() {
        std::vector<ChipDevice*> taken;
        {
            std::lock_guard lock(mutex);
            for (const auto& chip : chips) {
                if (chip->present() && driverIds.takes(chip->enumeratedId())) {
                    taken.push_back(chip.get());
                }
            }
        }
        for (ChipDevice* chip : taken) {
            chip->handler()->attachFreeInterfaces();
        }
    }

    void vanished(ChipDevice& chip) override {
        std::lock_guard lock(mutex);
        try {
            takeOff(chip);
        } catch (const EmulatorError& error) {
            report(error);
        }
    }

    bool driverTakes(const ChipDevice& chip) override {
        return driverIds.takes(chip.enumeratedId());
    }

    void driverMoved(ChipDevice& chip, unsigned interface, bool bound) override {
        std::lock_guard lock(mutex);
        if (!chip.present() || interface >= chip.interfacePaths().size()) {
            return;
        }
        try {
            if (bound) {
                ports->bind(chip.interfacePaths()[interface]);
            } else {
                ports->unbind(chip.interfacePaths()[interface]);
            }
        } catch (const EmulatorError& error) {
            report(error);
        }
    }

    void settle() override {
        if (driverFiles) {
            driverFiles->settle();
        }
    }

    std::optional<int> ttyNumber(const ChipDevice& chip, unsigned interface) override {
        std::lock_guard lock(mutex);
        if (!chip.present() || interface >= chip.interfacePaths().size()) {
            return std::nullopt;
        }
        return ports->ttyNumber(chip.interfacePaths()[interface]);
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
        impl_->ports = std::make_unique<SerialPorts>(*impl_->testbed);
        {
            std::lock_guard lock(impl_->mutex);
            impl_->addRecord(hub, false);
            impl_->usedPorts.erase(0);
        }
        Impl* impl = impl_.get();
        impl_->driverFiles = std::make_unique<DriverIdFiles>(
            impl_->testbed->root(), impl_->driverIds, [impl] { impl->attachAll(); });
    } catch (...) {
        impl_->ports.reset();
        impl_->testbed.reset();
        busExists = false;
        throw;
    }
}

Bus::~Bus() {
    // The driver's thread stops first: it binds chips. umockdev's worker thread
    // may still be answering a client: the chips stop answering next (a chip
    // vanishing right now completes), then the testbed goes.
    impl_->driverFiles.reset();
    for (const auto& chip : impl_->chips) {
        unregisterLocalNode(*chip->handler());
        chip->shutdown();
    }
    impl_->ports.reset();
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
    impl_->addRecord(record, false);
}

std::string Bus::rootDirectory() const {
    return impl_->testbed->root();
}

std::vector<DriverIdWrite> Bus::driverIdWrites() const {
    return impl_->driverFiles->writes();
}

std::vector<UsbId> Bus::driverIds() const {
    impl_->settle();
    return impl_->driverIds.ids();
}

bool Bus::preloadActive() {
    return umockdev_in_mock_environment();
}

} // namespace rarizoz::emulator

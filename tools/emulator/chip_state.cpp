#include "tools/emulator/chip_state.hpp"

#include "tools/emulator/image_file.hpp"
#include "tools/emulator/usb_descriptors.hpp"

#include <algorithm>
#include <cstdio>

namespace rarizoz::emulator {

namespace {

constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;

// Standard requests (USB 2.0, chapter 9).
constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kClearFeature = 0x01;
constexpr std::uint8_t kSetFeature = 0x03;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kSetConfiguration = 0x09;
constexpr std::uint8_t kGetInterface = 0x0A;
constexpr std::uint8_t kSetInterface = 0x0B;
constexpr std::uint16_t kFeatureRemoteWakeup = 1;

// An idle chip: CTS/DSR low, transmitter empty.
constexpr std::uint8_t kModemStatus = 0x01;
constexpr std::uint8_t kLineStatus = 0x60;

ControlResult completed(std::vector<std::uint8_t> data, std::uint16_t length) {
    if (data.size() > length) {
        data.resize(length);
    }
    return ControlResult{TransferStatus::Completed, std::move(data)};
}

ControlResult completed() {
    return ControlResult{TransferStatus::Completed, {}};
}

ControlResult stalled() {
    return ControlResult{TransferStatus::Stalled, {}};
}

} // namespace

ControlSetup parseSetup(std::span<const std::uint8_t, 8> bytes) {
    ControlSetup setup;
    setup.requestType = bytes[0];
    setup.request = bytes[1];
    setup.value = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    setup.index = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    setup.length = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    return setup;
}

ChipState::ChipState(const ChipModel& model, std::filesystem::path imageFile,
                     const std::vector<std::uint8_t>& contents, Enumeration enumeration)
    : model_(model), imageFile_(std::move(imageFile)), enumeration_(std::move(enumeration)),
      eeprom_(eepromFromFile(model, contents)), ownData_(ownDataFromFile(model, contents)) {}

ControlResult ChipState::control(const ControlSetup& setup, std::span<const std::uint8_t>) {
    std::lock_guard lock(mutex_);
    ++totalCount_;
    const bool vendor = (setup.requestType & kTypeMask) == kTypeVendor;
    if (vendor) {
        ++vendorCounts_[setup.request];
    }
    if (unplugFault_.fires()) {
        return ControlResult{TransferStatus::Vanished, {}};
    }
    if (transferFault_.fires()) {
        return stalled();
    }
    if (vendor) {
        return vendorRequest(setup);
    }
    if ((setup.requestType & kTypeMask) == kTypeStandard) {
        return standardRequest(setup);
    }
    return stalled();
}

ControlResult ChipState::standardRequest(const ControlSetup& setup) {
    const bool in = setup.deviceToHost();
    const std::uint8_t recipient = setup.requestType & 0x1F;
    switch (setup.request) {
    case kGetStatus: {
        if (!in) {
            return stalled();
        }
        std::uint8_t status = 0;
        if (recipient == 0) {
            status = static_cast<std::uint8_t>(
                ((enumeration_.configAttributes & layout::kSelfPowered) ? 0x01 : 0x00) |
                (remoteWakeupEnabled_ ? 0x02 : 0x00));
        }
        return completed({status, 0}, setup.length);
    }
    case kClearFeature:
    case kSetFeature:
        if (in) {
            return stalled();
        }
        if (recipient == 0 && setup.value == kFeatureRemoteWakeup) {
            remoteWakeupEnabled_ = setup.request == kSetFeature;
        }
        return completed();
    case kGetDescriptor: {
        if (!in) {
            return stalled();
        }
        const auto descriptorType = static_cast<std::uint8_t>(setup.value >> 8);
        const auto descriptorIndex = static_cast<std::uint8_t>(setup.value & 0xFF);
        std::optional<std::vector<std::uint8_t>> descriptor;
        if (descriptorType == kDescriptorDevice) {
            descriptor = chipDeviceDescriptor(model_, enumeration_);
        } else if (descriptorType == kDescriptorConfiguration && descriptorIndex == 0) {
            descriptor = chipConfigurationDescriptor(model_.type, enumeration_);
        } else if (descriptorType == kDescriptorString) {
            descriptor = chipStringDescriptor(enumeration_.identity, descriptorIndex);
        } else if (descriptorType == kDescriptorDeviceQualifier) {
            descriptor = chipDeviceQualifier(model_.type);
        }
        if (!descriptor) {
            return stalled();
        }
        return completed(std::move(*descriptor), setup.length);
    }
    case kGetConfiguration:
        return in ? completed({1}, setup.length) : stalled();
    case kSetConfiguration:
        return (!in && setup.value <= 1) ? completed() : stalled();
    case kGetInterface:
        return in && setup.index < chipChannels(model_.type) ? completed({0}, setup.length)
                                                             : stalled();
    case kSetInterface:
        return !in && setup.value == 0 && setup.index < chipChannels(model_.type) ? completed()
                                                                                  : stalled();
    default:
        return stalled();
    }
}

ControlResult ChipState::vendorRequest(const ControlSetup& setup) {
    const bool in = setup.deviceToHost();
    const std::size_t words = eeprom_.size() / 2;
    switch (static_cast<Request>(setup.request)) {
    case Request::Reset:
    case Request::ModemControl:
    case Request::SetFlowControl:
    case Request::SetBaudRate:
    case Request::SetData:
    case Request::SetEventChar:
    case Request::SetErrorChar:
    case Request::SetBitMode:
        return in ? stalled() : completed();
    case Request::SetLatency:
        if (in) {
            return stalled();
        }
        latency_ = static_cast<std::uint8_t>(setup.value & 0xFF);
        return completed();
    case Request::PollModemStatus:
        return in ? completed({kModemStatus, kLineStatus}, setup.length) : stalled();
    case Request::GetLatency:
        return in ? completed({latency_}, setup.length) : stalled();
    case Request::ReadPins:
        return in ? completed({0xFF}, setup.length) : stalled();
    case Request::ReadEeprom: {
        if (!in || readFault_.fires()) {
            return stalled();
        }
        // The address lines beyond the memory's size are not decoded: it wraps.
        const std::size_t at = 2 * (setup.index % (words + ownData_.size() / 2));
        const auto& memory = at < eeprom_.size() ? eeprom_ : ownData_;
        const std::size_t offset = at < eeprom_.size() ? at : at - eeprom_.size();
        return completed({memory[offset], memory[offset + 1]}, setup.length);
    }
    case Request::WriteEeprom: {
        if (in || writeFault_.fires()) {
            return stalled();
        }
        const std::size_t word = setup.index % (words + ownData_.size() / 2);
        if (writesIgnored_ || word >= words) {
            return completed(); // the chip's own data takes no write
        }
        std::vector<std::uint8_t> next = eeprom_;
        next[2 * word] = static_cast<std::uint8_t>(setup.value & 0xFF);
        next[2 * word + 1] = static_cast<std::uint8_t>(setup.value >> 8);
        return store(std::move(next), 2 * word, 2) ? completed() : stalled();
    }
    case Request::EraseEeprom:
        if (in) {
            return stalled();
        }
        if (writesIgnored_) {
            return completed();
        }
        return store(std::vector<std::uint8_t>(eeprom_.size(), 0xFF), 0, eeprom_.size())
                   ? completed()
                   : stalled();
    }
    return stalled();
}

bool ChipState::store(std::vector<std::uint8_t> next, std::size_t offset, std::size_t length) {
    if (writesForgotten_) {
        eeprom_ = std::move(next);
        return true;
    }
    std::vector<std::uint8_t> file = next;
    file.insert(file.end(), ownData_.begin(), ownData_.end());
    if (!storeImageBytes(imageFile_, file, offset, length)) {
        if (!imageFileFailed_) {
            std::fprintf(stderr, "rarizoz-emulator: cannot write the EEPROM image %s\n",
                         imageFile_.c_str());
        }
        imageFileFailed_ = true;
        return false;
    }
    eeprom_ = std::move(next);
    return true;
}

std::vector<std::uint8_t> ChipState::eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
}

bool ChipState::imageFileFailed() const {
    std::lock_guard lock(mutex_);
    return imageFileFailed_;
}

void ChipState::failEepromReadAt(unsigned k) {
    std::lock_guard lock(mutex_);
    readFault_.arm(k);
}

void ChipState::failEepromWriteAt(unsigned k) {
    std::lock_guard lock(mutex_);
    writeFault_.arm(k);
}

void ChipState::failEepromWritesFrom(unsigned k) {
    std::lock_guard lock(mutex_);
    writeFault_.arm(k, true);
}

void ChipState::unplugAtTransfer(unsigned k) {
    std::lock_guard lock(mutex_);
    unplugFault_.arm(k);
}

void ChipState::failTransferAt(unsigned k) {
    std::lock_guard lock(mutex_);
    transferFault_.arm(k);
}

void ChipState::setWritesIgnored(bool ignored) {
    std::lock_guard lock(mutex_);
    writesIgnored_ = ignored;
}

void ChipState::setWritesForgotten(bool forgotten) {
    std::lock_guard lock(mutex_);
    writesForgotten_ = forgotten;
}

unsigned ChipState::transferCount(Request request) const {
    std::lock_guard lock(mutex_);
    return vendorCounts_[static_cast<std::uint8_t>(request)];
}

unsigned ChipState::transferCount() const {
    std::lock_guard lock(mutex_);
    return totalCount_;
}

void ChipState::resetCounters() {
    std::lock_guard lock(mutex_);
    vendorCounts_.fill(0);
    totalCount_ = 0;
}

} // namespace rarizoz::emulator

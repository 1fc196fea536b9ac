// What an FTDI chip does with the control transfers it receives: its
// EEPROM, the vendor requests, the standard requests, the injected faults and
// the transfer counters. No USB plumbing; thread-safe.
#pragma once

#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <vector>

namespace rarizoz::emulator {

struct ControlSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool deviceToHost() const { return (requestType & 0x80) != 0; }
};

// Parses the 8 setup bytes of a control transfer.
ControlSetup parseSetup(std::span<const std::uint8_t, 8> bytes);

enum class TransferStatus {
    Completed,
    Stalled,
    Vanished, // the chip left the bus during this transfer
};

struct ControlResult {
    TransferStatus status = TransferStatus::Completed;
    std::vector<std::uint8_t> data; // the IN data stage, at most setup.length bytes
};

class ChipState {
public:
    // contents: the image file's bytes, taken as eepromFromFile and
    // ownDataFromFile say.
    ChipState(const ChipModel& model, std::filesystem::path imageFile,
              const std::vector<std::uint8_t>& contents, Enumeration enumeration);

    ChipType type() const { return model_.type; }
    const ChipModel& model() const { return model_; }
    const std::filesystem::path& imageFile() const { return imageFile_; }
    const Enumeration& enumeration() const { return enumeration_; }

    ControlResult control(const ControlSetup& setup, std::span<const std::uint8_t> outData);

    std::vector<std::uint8_t> eeprom() const;
    bool imageFileFailed() const;

    void failEepromReadAt(unsigned k);
    void failEepromWriteAt(unsigned k);
    void unplugAtTransfer(unsigned k);
    void failTransferAt(unsigned k);
    void failEepromWritesFrom(unsigned k);
    void setWritesIgnored(bool ignored);
    void setWritesForgotten(bool forgotten);

    unsigned transferCount(Request request) const;
    unsigned transferCount() const;
    void resetCounters();

private:
    struct Fault {
        unsigned at = 0; // 0: not armed
        unsigned seen = 0;
        bool lasting = false;

        void arm(unsigned k, bool fromThenOn = false) {
            at = k;
            seen = 0;
            lasting = fromThenOn;
        }
        // True at the k-th call after arm(): once, or from then on.
        bool fires() {
            if (at == 0) {
                return false;
            }
            if (seen < at) {
                ++seen;
            }
            if (seen < at) {
                return false;
            }
            if (!lasting) {
                at = 0;
            }
            return true;
        }
    };

    ControlResult standardRequest(const ControlSetup& setup);
    ControlResult vendorRequest(const ControlSetup& setup);
    // Takes `next` as the EEPROM once its bytes [offset, offset + length)
    // are in the image file; false (the EEPROM unchanged) when the file
    // cannot take them.
    bool store(std::vector<std::uint8_t> next, std::size_t offset, std::size_t length);

    const ChipModel model_;
    const std::filesystem::path imageFile_;
    const Enumeration enumeration_;

    mutable std::mutex mutex_;
    std::vector<std::uint8_t> eeprom_;
    // What the chip answers beyond its EEPROM instead of wrapping; writes
    // there change nothing. Empty: the addresses wrap.
    const std::vector<std::uint8_t> ownData_;
    std::uint8_t latency_ = 16;
    bool remoteWakeupEnabled_ = false;
    bool writesIgnored_ = false;
    bool writesForgotten_ = false; // kept until the unplug, never in the image file
    bool imageFileFailed_ = false;
    Fault readFault_;
    Fault writeFault_;
    Fault unplugFault_;
    Fault transferFault_;
    std::array<unsigned, 256> vendorCounts_{};
    unsigned totalCount_ = 0;
};

} // namespace rarizoz::emulator

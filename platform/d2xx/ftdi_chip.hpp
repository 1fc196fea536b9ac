// One open channel of an FTDI chip through libftdi1: its own ftdi_context
// and libusb context, so nothing outlives the handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct ftdi_context;

namespace rarizoz::d2xx {

enum class OpenFailure {
    NotFound,  // no USB device at that bus number and address
    NotOpened, // no access right, busy, or it did not answer
    Resources, // no context could be made
};

class FtdiChip {
public:
    // Opens the device at that bus number and address on channel 0 = A, 1 = B,
    // ... A kernel driver bound to the channel is detached while it is open and
    // attached again by close().
    static std::variant<std::unique_ptr<FtdiChip>, OpenFailure>
    open(int busNumber, int deviceAddress, int channel);

    ~FtdiChip();
    FtdiChip(const FtdiChip&) = delete;
    FtdiChip& operator=(const FtdiChip&) = delete;

    // The USB device's node in sysfs, /sys/bus/usb/devices/<bus>-<ports>:
    // the same for every channel. Empty when libusb knows no port path.
    const std::string& sysfsNode() const { return sysfsNode_; }

    // SIO reset of the channel.
    bool reset();

    // `size` bytes of the EEPROM from word `firstWord` on, one transfer per word.
    std::optional<std::vector<std::uint8_t>> readEepromWords(std::size_t size,
                                                             std::size_t firstWord = 0);
    std::optional<std::uint16_t> readEepromWord(std::size_t word);

    // What libftdi1's ftdi_write_eeprom does before it sends a word: SIO
    // reset, modem-status poll, latency 0x77. False when the chip did not
    // take it; nothing is written then.
    bool startWrite();

    // One word into the EEPROM (the chip's write request, vendor request
    // 0x91), after startWrite(). False when the transfer failed.
    bool writeEepromWord(std::size_t word, std::uint16_t value);
    // How many words went out since the open, a failed transfer's included:
    // it may have reached the part.
    std::size_t wordsSent() const { return wordsSent_; }

    // Releases the interface (the kernel driver returns). False when the
    // device did not take the release, as after it vanished; the chip is
    // closed either way.
    bool close();

private:
    struct ContextDeleter {
        void operator()(ftdi_context* context) const;
    };
    using ContextPtr = std::unique_ptr<ftdi_context, ContextDeleter>;

    FtdiChip(ContextPtr context, std::string sysfsNode);

    ContextPtr context_;
    std::string sysfsNode_;
    bool open_ = true;
    std::size_t wordsSent_ = 0;
};

} // namespace rarizoz::d2xx

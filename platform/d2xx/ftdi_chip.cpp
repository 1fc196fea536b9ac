#include "platform/d2xx/ftdi_chip.hpp"

#include "platform/d2xx/little_endian.hpp"
#include "platform/d2xx/usb_device_name.hpp"

#include <ftdi.h>
#include <libusb.h>

namespace rarizoz::d2xx {

namespace {

ftdi_interface interfaceOf(int channel) {
    switch (channel) {
    case 1:
        return INTERFACE_B;
    case 2:
        return INTERFACE_C;
    case 3:
        return INTERFACE_D;
    default:
        return INTERFACE_A;
    }
}

// Where the device sits: its bus and the ports from the root hub down.
std::string sysfsNodeOf(libusb_device* device) {
    std::uint8_t ports[7]; // USB allows at most seven tiers
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    const std::string name =
        usbDeviceName(libusb_get_bus_number(device),
                      std::span<const std::uint8_t>(ports, depth > 0 ? std::size_t(depth) : 0));
    return name.empty() ? std::string{} : "/sys/bus/usb/devices/" + name;
}

// The largest word address of any part: a 93C66 holds 256 words.
constexpr std::size_t kMaxWordAddress = 0xFF;

} // namespace

void FtdiChip::ContextDeleter::operator()(ftdi_context* context) const {
    ftdi_free(context);
}

FtdiChip::FtdiChip(ContextPtr context, std::string sysfsNode)
    : context_(std::move(context)), sysfsNode_(std::move(sysfsNode)) {}

FtdiChip::~FtdiChip() {
    close();
}

std::variant<std::unique_ptr<FtdiChip>, OpenFailure>
FtdiChip::open(int busNumber, int deviceAddress, int channel) {
    ContextPtr context{ftdi_new()};
    if (!context) {
        return OpenFailure::Resources;
    }
    if (channel < 0 || channel > 3 ||
        ftdi_set_interface(context.get(), interfaceOf(channel)) != 0) {
        return OpenFailure::NotFound;
    }
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;

    // libftdi's own search goes by VID/PID and misses a maker's own pair, so
    // the device is picked by where it sits on the bus.
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context->usb_ctx, &devices);
    if (count < 0) {
        return OpenFailure::Resources;
    }
    libusb_device* device = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(devices[i]) == busNumber &&
            libusb_get_device_address(devices[i]) == deviceAddress) {
            device = devices[i];
            break;
        }
    }
    const int opened = device == nullptr ? 1 : ftdi_usb_open_dev(context.get(), device);
    std::string node = device == nullptr ? std::string{} : sysfsNodeOf(device);
    libusb_free_device_list(devices, 1);
    if (device == nullptr) {
        return OpenFailure::NotFound;
    }
    if (opened != 0) {
        return OpenFailure::NotOpened;
    }
    return std::unique_ptr<FtdiChip>(new FtdiChip(std::move(context), std::move(node)));
}

bool FtdiChip::reset() {
    return open_ && ftdi_usb_reset(context_.get()) == 0;
}

std::optional<std::vector<std::uint8_t>> FtdiChip::readEepromWords(std::size_t size,
                                                                   std::size_t firstWord) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::optional<std::uint16_t> value = readEepromWord(firstWord + i / 2);
        if (!value) {
            return std::nullopt;
        }
        writeLe16(bytes, i, *value);
    }
    return bytes;
}

std::optional<std::uint16_t> FtdiChip::readEepromWord(std::size_t word) {
    unsigned short value = 0;
    if (!open_ || word > kMaxWordAddress ||
        ftdi_read_eeprom_location(context_.get(), static_cast<int>(word), &value) != 0) {
        return std::nullopt;
    }
    return value;
}

bool FtdiChip::startWrite() {
    unsigned short modemStatus = 0;
    return open_ && ftdi_usb_reset(context_.get()) == 0 &&
           ftdi_poll_modem_status(context_.get(), &modemStatus) == 0 &&
           ftdi_set_latency_timer(context_.get(), 0x77) == 0;
}

bool FtdiChip::writeEepromWord(std::size_t word, std::uint16_t value) {
    // ftdi_write_eeprom_location refuses every address below 0x80 and
    // ftdi_write_eeprom sends every word: the word goes out here, as the
    // same vendor request.
    if (!open_ || word > kMaxWordAddress) {
        return false;
    }
    ++wordsSent_;
    return libusb_control_transfer(context_->usb_dev, FTDI_DEVICE_OUT_REQTYPE,
                                   SIO_WRITE_EEPROM_REQUEST, value,
                                   static_cast<std::uint16_t>(word), nullptr, 0,
                                   static_cast<unsigned>(context_->usb_write_timeout)) >= 0;
}

bool FtdiChip::close() {
    if (!open_) {
        return true;
    }
    open_ = false;
    return ftdi_usb_close(context_.get()) == 0;
}

} // namespace rarizoz::d2xx

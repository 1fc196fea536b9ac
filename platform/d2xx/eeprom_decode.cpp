#include "platform/d2xx/eeprom_decode.hpp"

#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/little_endian.hpp"
#include "platform/d2xx/text_encoding.hpp"

#include <algorithm>

namespace rarizoz::d2xx {

namespace {

constexpr std::uint8_t kStringDescriptorType = 3;

// Byte addresses in the image, as libftdi1 documents them.
constexpr std::size_t kConfigDescriptor = 0x08; // bit 6 self powered, bit 5 remote wakeup
constexpr std::size_t kMaxPower = 0x09;         // in units of 2 mA
constexpr std::size_t kChipConfig = 0x0A;       // iso in/out, pull-downs, serial, USB version
constexpr std::size_t kInvert = 0x0B;           // FT232R: inverted RS232 lines
constexpr std::size_t kUsbVersion = 0x0C;
constexpr std::size_t kManufacturerPointer = 0x0E;
constexpr std::size_t kProductPointer = 0x10;
constexpr std::size_t kSerialPointer = 0x12;
constexpr std::size_t kCbus01 = 0x14;
constexpr std::size_t kCbus23 = 0x15;
constexpr std::size_t kCbus4 = 0x16;

constexpr std::uint8_t kUseSerial = 0x08; // in kChipConfig
constexpr std::uint8_t kDriverVcp = 0x08;
constexpr std::uint8_t kHighCurrent = 0x10;
constexpr std::uint8_t kHighCurrentR = 0x04;
constexpr std::uint8_t kExternalOscillatorR = 0x02;
// Interface modes of a 2232C channel (byte 0 or 1, bits 0-2).
constexpr std::uint8_t kModeFifo = 0x01;
constexpr std::uint8_t kModeOpto = 0x02;
constexpr std::uint8_t kModeCpu = 0x04;

UCHAR bit(std::uint8_t byte, std::uint8_t mask) {
    return (byte & mask) != 0 ? 1 : 0;
}

void decodeCommon(std::span<const std::uint8_t> image, FT_PROGRAM_DATA& d) {
    d.VendorId = readLe16(image, 2);
    d.ProductId = readLe16(image, 4);
    d.MaxPower = static_cast<WORD>(image[kMaxPower] * 2);
    d.SelfPowered = bit(image[kConfigDescriptor], 0x40);
    d.RemoteWakeup = bit(image[kConfigDescriptor], 0x20);
}

void decodeBm(std::span<const std::uint8_t> image, FT_PROGRAM_DATA& d) {
    const std::uint8_t config = image[kChipConfig];
    d.Rev4 = 1;
    d.IsoIn = bit(config, 0x01);
    d.IsoOut = bit(config, 0x02);
    d.PullDownEnable = bit(config, 0x04);
    d.SerNumEnable = bit(config, 0x08);
    d.USBVersionEnable = bit(config, 0x10);
    d.USBVersion = readLe16(image, kUsbVersion);
}

void decode2232c(std::span<const std::uint8_t> image, FT_PROGRAM_DATA& d) {
    const std::uint8_t config = image[kChipConfig];
    const std::uint8_t a = image[0x00];
    const std::uint8_t b = image[0x01];
    d.Rev5 = 1;
    d.IsoInA = bit(config, 0x01);
    d.IsoOutA = bit(config, 0x02);
    d.PullDownEnable5 = bit(config, 0x04);
    d.SerNumEnable5 = bit(config, 0x08);
    d.USBVersionEnable5 = bit(config, 0x10);
    d.USBVersion5 = readLe16(image, kUsbVersion);
    d.AIsHighCurrent = bit(a, kHighCurrent);
    d.BIsHighCurrent = bit(b, kHighCurrent);
    // One mode per channel; a combination of mode bits is no mode (UART).
    const std::uint8_t modeA = a & 0x07;
    const std::uint8_t modeB = b & 0x07;
    d.IFAIsFifo = modeA == kModeFifo ? 1 : 0;
    d.IFAIsFifoTar = modeA == kModeCpu ? 1 : 0;
    d.IFAIsFastSer = modeA == kModeOpto ? 1 : 0;
    d.AIsVCP = bit(a, kDriverVcp);
    d.IFBIsFifo = modeB == kModeFifo ? 1 : 0;
    d.IFBIsFifoTar = modeB == kModeCpu ? 1 : 0;
    d.IFBIsFastSer = modeB == kModeOpto ? 1 : 0;
    d.BIsVCP = bit(b, kDriverVcp);
}

void decode232r(std::span<const std::uint8_t> image, FT_PROGRAM_DATA& d) {
    const std::uint8_t a = image[0x00];
    const std::uint8_t config = image[kChipConfig];
    const std::uint8_t invert = image[kInvert];
    d.UseExtOsc = bit(a, kExternalOscillatorR);
    d.HighDriveIOs = bit(a, kHighCurrentR);
    // The R part flags the D2XX driver where the others flag VCP.
    d.RIsD2XX = bit(a, kDriverVcp);
    d.EndpointSize = image[0x01];
    d.PullDownEnableR = bit(config, 0x04);
    d.SerNumEnableR = bit(config, 0x08);
    d.InvertTXD = bit(invert, 0x01);
    d.InvertRXD = bit(invert, 0x02);
    d.InvertRTS = bit(invert, 0x04);
    d.InvertCTS = bit(invert, 0x08);
    d.InvertDTR = bit(invert, 0x10);
    d.InvertDSR = bit(invert, 0x20);
    d.InvertDCD = bit(invert, 0x40);
    d.InvertRI = bit(invert, 0x80);
    d.Cbus0 = image[kCbus01] & 0x0F;
    d.Cbus1 = (image[kCbus01] >> 4) & 0x0F;
    d.Cbus2 = image[kCbus23] & 0x0F;
    d.Cbus3 = (image[kCbus23] >> 4) & 0x0F;
    d.Cbus4 = image[kCbus4] & 0x0F;
}

} // namespace

std::string decodeEepromString(std::span<const std::uint8_t> image, std::uint8_t pointerByte,
                               std::uint8_t lengthByte, std::size_t bufferSize) {
    if (image.size() < 2 || bufferSize == 0) {
        return {};
    }
    const std::size_t offset = pointerByte % image.size();
    const std::size_t length = lengthByte & ~std::size_t{1};
    if (length < 2 || offset + 2 > image.size() || image[offset + 1] != kStringDescriptorType) {
        return {};
    }
    const std::size_t end = std::min(offset + length, image.size());
    std::string text = utf16leToSingleByte(image.subspan(offset + 2, end - (offset + 2)));
    text.resize(std::min({text.find('\0'), text.size(), bufferSize - 1}));
    return text;
}

DecodeResult decodeEeprom(std::optional<ChipFamily> family, std::span<const std::uint8_t> image) {
    // Unknown releases have no layout we could vouch for.
    if (!family) {
        return DecodeError::UnsupportedChip;
    }
    const std::optional<EepromLayout> layout = eepromLayout(*family, image.size());
    if (!layout) {
        return DecodeError::BadSize;
    }
    if (isBlank(image)) {
        return DecodeError::Blank;
    }
    if (!checksumValid(image, layout->checksum)) {
        return DecodeError::BadChecksum;
    }

    EepromContents contents;
    FT_PROGRAM_DATA& d = contents.fields;
    decodeCommon(image, d);
    switch (*family) {
    case ChipFamily::BM:
        decodeBm(image, d);
        break;
    case ChipFamily::FT2232C:
        decode2232c(image, d);
        break;
    case ChipFamily::FT232R:
        decode232r(image, d);
        break;
    default:
        // AM has only the common fields; the H and FT-X parts' own fields are
        // not in the version-2 record, nor are the newer families'.
        break;
    }

    contents.manufacturer =
        decodeEepromString(image, image[kManufacturerPointer], image[kManufacturerPointer + 1],
                           FT_MANUFACTURER_BUF_SIZE);
    contents.description = decodeEepromString(image, image[kProductPointer],
                                              image[kProductPointer + 1], FT_DESCRIPTION_BUF_SIZE);
    contents.serialNumber = decodeEepromString(
        image, image[kSerialPointer], image[kSerialPointer + 1], FT_SERIAL_NUMBER_BUF_SIZE);
    // D2XX's manufacturer ID is the serial number's two-letter prefix.
    contents.manufacturerId = contents.serialNumber.substr(0, 2);
    return contents;
}

bool serialNumberEnabled(std::span<const std::uint8_t> image) {
    return image.size() > kChipConfig && (image[kChipConfig] & kUseSerial) != 0;
}

std::string storedSerialNumber(std::span<const std::uint8_t> image) {
    if (image.size() < kSerialPointer + 2) {
        return {};
    }
    // No string can be longer than the image that holds it.
    return decodeEepromString(image, image[kSerialPointer], image[kSerialPointer + 1],
                              image.size() + 1);
}

} // namespace rarizoz::d2xx

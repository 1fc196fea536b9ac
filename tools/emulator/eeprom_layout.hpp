// The EEPROM image layout the emulated chips use. It is the layout FTDI's
// chips read at power-up and libftdi1's ftdi_eeprom_decode understands; words
// are little-endian.
//
//   0x00..0x01  channel configuration
//                 FT232R:  00 40 (VCP driver, 64-byte endpoints)
//                 FT232BM: 00 00
//                 FT2232H: 08 08 (channels A and B: UART, VCP driver)
//   0x02..0x03  vendor ID
//   0x04..0x05  product ID
//   0x06..0x07  release number (the family's bcdDevice)
//   0x08        configuration attributes: 0x80 | 0x40 self powered | 0x20 remote wakeup
//   0x09        max power in 2 mA units
//   0x0A        chip options: bit 3 = use the serial number string
//   0x0B        FT232R: inverted lines (0)
//   0x0C..0x0D  FT232R, FT232BM: USB version (0x0200);
//               FT2232H: drive strength of the pin groups (0 = 4 mA)
//   0x0E/0x0F   manufacturer string: offset | 0x80, length in bytes
//   0x10/0x11   product string: offset | 0x80, length
//   0x12/0x13   serial string: offset | 0x80, length (0/0 without a serial)
//   0x14..0x16  FT232R: CBUS functions 23 10 05 (TXLED RXLED TXDEN PWREN SLEEP)
//   0x14        FT232BM: EEPROM type 0x46 (93C46)
//   0x18        FT2232H: EEPROM type 0x56 (93C56)
//   strings     USB string descriptors [bLength, 0x03, UTF-16LE...], one after
//               the other: from 0x18 in a 128-byte image (stored offset 0x98),
//               from 0x9A in the 256-byte FT2232H image. A string's position is
//               (stored offset & (size - 1)), so the 0x80 bit selects the upper
//               half of a 256-byte image, as FTDI's own tools place them.
//   user area   optional bytes right after the last string
//   last word   checksum
// Every other byte is 0.
#pragma once

#include "tools/emulator/emulator.hpp"

#include <cstddef>
#include <cstdint>

namespace rarizoz::emulator::layout {

inline constexpr std::size_t kVendorId = 0x02;
inline constexpr std::size_t kProductId = 0x04;
inline constexpr std::size_t kRelease = 0x06;
inline constexpr std::size_t kConfigAttributes = 0x08;
inline constexpr std::size_t kMaxPower = 0x09;
inline constexpr std::size_t kChipOptions = 0x0A;
inline constexpr std::size_t kUsbVersion = 0x0C;
inline constexpr std::size_t kManufacturerString = 0x0E;
inline constexpr std::size_t kProductString = 0x10;
inline constexpr std::size_t kSerialString = 0x12;

inline constexpr std::uint8_t kUseSerialBit = 0x08;
inline constexpr std::uint8_t kStringOffsetBit = 0x80;

inline constexpr std::uint8_t kBusPowered = 0x80;
inline constexpr std::uint8_t kSelfPowered = 0x40;
inline constexpr std::uint8_t kRemoteWakeup = 0x20;
inline constexpr std::uint8_t kDefaultAttributes = kBusPowered | kRemoteWakeup;
inline constexpr std::uint8_t kDefaultMaxPower = 0x2D; // 90 mA

// Where the first string descriptor starts in a fresh image of that type.
constexpr std::size_t stringsStart(ChipType type) {
    return type == ChipType::FT2232H ? 0x9A : 0x18;
}

} // namespace rarizoz::emulator::layout

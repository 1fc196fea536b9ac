// The EEPROM image layout the emulated chips use. It is the layout FTDI's
// chips read at power-up and libftdi1's ftdi_eeprom_decode understands; words
// are little-endian.
//
// The chip reads its configuration from the first bytes of its EEPROM, the
// configuration area:
//   FT232R (internal), FT232BM and FT2232C (any part)   128 bytes
//   H families on a 93C46                               128 bytes
//   H families on a 93C56 or 93C66                      256 bytes
//   FT-X: FT230X, FT240X (internal MTP memory, 2048 B)  256 bytes
// The rest of a larger part is not the chip's: it stays as it was (erased,
// 0xFF, in a fresh image).
//
//   0x00..0x01  channel configuration
//                 FT232R:  00 40 (VCP driver, 64-byte endpoints)
//                 FT2232H, FT4232H: 08 08 (channels A and B: UART, VCP driver)
//                 others:  00 00
//   0x02..0x03  vendor ID
//   0x04..0x05  product ID
//   0x06..0x07  release number (the family's bcdDevice)
//   0x08        configuration attributes: 0x80 | 0x40 self powered | 0x20 remote wakeup
//   0x09        max power in 2 mA units
//   0x0A        chip options: bit 3 = use the serial number string
//   0x0B        FT232R: inverted lines (0)
//   0x0C..0x0D  FT232R, FT232BM, FT2232C: USB version (0x0200);
//               H families: drive strength of the pin groups (0 = 4 mA)
//   0x0E/0x0F   manufacturer string: offset | 0x80, length in bytes
//   0x10/0x11   product string: offset | 0x80, length
//   0x12/0x13   serial string: offset | 0x80, length (0/0 without a serial)
//   0x14..0x16  FT232R: CBUS functions 23 10 05 (TXLED RXLED TXDEN PWREN SLEEP)
//   EEPROM type (0x46, 0x56, 0x66 for a 93C46, 93C56, 93C66):
//               0x14 FT232BM and FT2232C, 0x18 FT2232H and FT4232H, 0x1E FT232H
//   0x24..0x7F  FT-X: user area, outside the checksum
//   0x80..0x9F  FT-X: factory configuration, set when the chip was made
//   strings     USB string descriptors [bLength, 0x03, UTF-16LE...], one after
//               the other from stringsStart(). A string's position is
//               (stored offset & (configuration area - 1)), so in a 256-byte
//               area the 0x80 bit selects its upper half, as FTDI's own tools
//               place them.
//   user area   optional bytes right after the last string
//   checksum    the last word of the configuration area: over every word
//               before it, except the FT-X's user area (words 0x12..0x3F)
// Every other byte of the configuration area is 0.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"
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

// The FT-X's factory configuration: words 0x40..0x4F.
inline constexpr std::size_t kFactoryStart = 0x80;
inline constexpr std::size_t kFactoryEnd = 0xA0;

// Bytes of the EEPROM the chip takes its configuration from.
std::size_t configurationSize(const ChipModel& model);

// Where the first string descriptor starts in a fresh image of that model.
std::size_t stringsStart(const ChipModel& model);

// The words the chip's checksum covers and the word it is kept in.
d2xx::ChecksumRule checksumRule(const ChipModel& model);

} // namespace rarizoz::emulator::layout

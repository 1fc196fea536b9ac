// The USB descriptors of the emulated devices, as bytes on the wire. Pure.
#pragma once

#include "tools/emulator/emulator.hpp"
#include "tools/emulator/enumeration.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace rarizoz::emulator {

inline constexpr std::uint8_t kDescriptorDevice = 0x01;
inline constexpr std::uint8_t kDescriptorConfiguration = 0x02;
inline constexpr std::uint8_t kDescriptorString = 0x03;
inline constexpr std::uint8_t kDescriptorDeviceQualifier = 0x06;

inline constexpr std::uint8_t kStringManufacturer = 1;
inline constexpr std::uint8_t kStringProduct = 2;
inline constexpr std::uint8_t kStringSerial = 3;

// The H families run at high speed (480 Mbit/s, 512-byte bulk packets, a
// 64-byte control endpoint); the others at full speed (12 Mbit/s, 64-byte bulk
// packets, an 8-byte control endpoint).
bool chipHighSpeed(ChipType type);
// Bulk endpoints of channel n: 0x81 + 2n IN, 0x02 + 2n OUT (channel A 0x81 /
// 0x02, B 0x83 / 0x04, C 0x85 / 0x06, D 0x87 / 0x08).
std::uint8_t chipInEndpoint(int channel);
std::uint8_t chipOutEndpoint(int channel);
std::uint16_t chipBulkPacketSize(ChipType type);

// The string index the device descriptor names for each string; 0 when the
// string is empty (the device has none).
std::uint8_t manufacturerIndex(const ChipIdentity& identity);
std::uint8_t productIndex(const ChipIdentity& identity);
std::uint8_t serialIndex(const ChipIdentity& identity);

// The device descriptor names the model's release number (modelBcdDevice).
std::vector<std::uint8_t> chipDeviceDescriptor(const ChipModel& model,
                                               const Enumeration& enumeration);
std::vector<std::uint8_t> chipConfigurationDescriptor(ChipType type,
                                                      const Enumeration& enumeration);
// Nothing for a full-speed-only chip, which stalls the request.
std::optional<std::vector<std::uint8_t>> chipDeviceQualifier(ChipType type);
// Index 0 gives the language list (0x0409); an index the chip lacks gives
// nothing.
std::optional<std::vector<std::uint8_t>> chipStringDescriptor(const ChipIdentity& identity,
                                                              std::uint8_t index);

// Device descriptor plus the full configuration descriptor, as sysfs's
// "descriptors" attribute holds them.
std::vector<std::uint8_t> chipSysfsDescriptors(const ChipModel& model,
                                               const Enumeration& enumeration);

// The root hub of the emulated bus (1d6b:0002, hub class).
std::vector<std::uint8_t> rootHubSysfsDescriptors();

// A device that is no FTDI chip: one mass-storage interface with bulk
// endpoints 0x81/0x02, so that it resembles a chip only in what a careless
// match would look at.
std::vector<std::uint8_t> foreignSysfsDescriptors(std::uint16_t vendorId, std::uint16_t productId,
                                                  std::uint16_t bcdDevice, bool hasProduct,
                                                  bool hasSerial);

} // namespace rarizoz::emulator

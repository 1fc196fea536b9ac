// 16-bit little-endian words in byte buffers, as USB descriptors and FTDI
// EEPROM images store them. Pure; the caller bounds `at`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rarizoz::d2xx {

// Precondition: at + 1 < bytes.size().
inline std::uint16_t readLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Precondition: at + 1 < bytes.size().
inline void writeLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace rarizoz::d2xx

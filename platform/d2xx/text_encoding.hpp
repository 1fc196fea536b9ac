// D2XX hands out single-byte text; the chip and the kernel hold Unicode.
// Pure conversions: code points up to 0xFF keep their value, others become '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rarizoz::d2xx {

inline constexpr char kUnmappable = '?';

// UTF-16LE code units (a string descriptor's payload) to single-byte text.
// A trailing odd byte is dropped; a surrogate pair is one character.
std::string utf16leToSingleByte(std::span<const std::uint8_t> bytes);

// UTF-8 as sysfs shows descriptor strings. Malformed sequences give '?'.
std::string utf8ToSingleByte(std::string_view text);

// Stores text NUL-terminated within a buffer of that size, cut to fit.
void storeCut(std::string_view text, char* buffer, std::size_t size);

} // namespace rarizoz::d2xx

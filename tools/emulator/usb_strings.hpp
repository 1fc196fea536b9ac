// Conversions between the UTF-8 the system's strings use and the UTF-16LE of
// USB string descriptors. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::emulator {

// Nothing for malformed UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// Malformed sequences become U+FFFD.
std::u16string utf8ToUtf16Lossy(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// [bLength, 0x03, UTF-16LE...], cut to the 255 bytes a descriptor can hold.
std::vector<std::uint8_t> stringDescriptor(std::u16string_view text);

} // namespace rarizoz::emulator

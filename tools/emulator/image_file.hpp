// The file behind an emulated chip's EEPROM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace rarizoz::emulator {

// The file's bytes; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readImageFile(const std::filesystem::path& file);

// Writes image[offset, offset + length) to the same place in the file, or the
// whole image when the file does not hold one of that size yet. False when
// the file cannot be written.
bool storeImageBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& image,
                     std::size_t offset, std::size_t length);

} // namespace rarizoz::emulator

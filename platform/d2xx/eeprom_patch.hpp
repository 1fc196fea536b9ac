// The only change this library makes to a chip: VID and PID. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rarizoz::d2xx {

// A copy of the image as read with VID in bytes 2-3 and PID in bytes 4-5
// (little-endian) and the checksum word recomputed; every other byte stays.
// Precondition: isSupportedImageSize(image.size()).
std::vector<std::uint8_t> withVendorProduct(std::span<const std::uint8_t> image,
                                            std::uint16_t vendorId, std::uint16_t productId);

// The same change in each of the copies of an image that `copies` holds one
// after the other. Precondition: isSupportedImageSize(imageSize) and
// copies.size() a multiple of it.
std::vector<std::uint8_t> withVendorProductInEachCopy(std::span<const std::uint8_t> copies,
                                                      std::size_t imageSize, std::uint16_t vendorId,
                                                      std::uint16_t productId);

} // namespace rarizoz::d2xx

// The VID/PID change, the one change this library makes inside an image. Pure.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rarizoz::d2xx {

// A copy of the image as read with VID in bytes 2-3 and PID in bytes 4-5
// (little-endian) and the checksum recomputed by the family's rule; every
// other byte stays. Precondition: the image holds the rule's checksum word.
std::vector<std::uint8_t> withVendorProduct(std::span<const std::uint8_t> image,
                                            const ChecksumRule& checksum, std::uint16_t vendorId,
                                            std::uint16_t productId);

// The same change in each of the copies of an image of imageSize bytes that
// `copies` holds one after the other. Precondition: copies.size() a multiple
// of imageSize, which holds the rule's checksum word.
std::vector<std::uint8_t> withVendorProductInEachCopy(std::span<const std::uint8_t> copies,
                                                      std::size_t imageSize,
                                                      const ChecksumRule& checksum,
                                                      std::uint16_t vendorId,
                                                      std::uint16_t productId);

} // namespace rarizoz::d2xx

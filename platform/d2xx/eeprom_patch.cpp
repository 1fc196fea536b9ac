#include "eeprom_patch.hpp"

#include "eeprom_checksum.hpp"

namespace rarizoz::d2xx {

std::vector<std::uint8_t> withVendorProduct(std::span<const std::uint8_t> image,
                                            std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<std::uint8_t> patched(image.begin(), image.end());
    patched[2] = static_cast<std::uint8_t>(vendorId & 0xFF);
    patched[3] = static_cast<std::uint8_t>(vendorId >> 8);
    patched[4] = static_cast<std::uint8_t>(productId & 0xFF);
    patched[5] = static_cast<std::uint8_t>(productId >> 8);
    storeChecksum(patched);
    return patched;
}

std::vector<std::uint8_t> withVendorProductInEachCopy(std::span<const std::uint8_t> copies,
                                                      std::size_t imageSize, std::uint16_t vendorId,
                                                      std::uint16_t productId) {
    std::vector<std::uint8_t> patched;
    patched.reserve(copies.size());
    for (std::size_t at = 0; at + imageSize <= copies.size(); at += imageSize) {
        const std::vector<std::uint8_t> copy =
            withVendorProduct(copies.subspan(at, imageSize), vendorId, productId);
        patched.insert(patched.end(), copy.begin(), copy.end());
    }
    return patched;
}

} // namespace rarizoz::d2xx

#include "platform/d2xx/eeprom_patch.hpp"

#include "platform/d2xx/little_endian.hpp"

namespace rarizoz::d2xx {

std::vector<std::uint8_t> withVendorProduct(std::span<const std::uint8_t> image,
                                            const ChecksumRule& checksum, std::uint16_t vendorId,
                                            std::uint16_t productId) {
    std::vector<std::uint8_t> patched(image.begin(), image.end());
    writeLe16(patched, 2, vendorId);
    writeLe16(patched, 4, productId);
    storeChecksum(patched, checksum);
    return patched;
}

std::vector<std::uint8_t> withVendorProductInEachCopy(std::span<const std::uint8_t> copies,
                                                      std::size_t imageSize,
                                                      const ChecksumRule& checksum,
                                                      std::uint16_t vendorId,
                                                      std::uint16_t productId) {
    std::vector<std::uint8_t> patched;
    patched.reserve(copies.size());
    for (std::size_t at = 0; at + imageSize <= copies.size(); at += imageSize) {
        const std::vector<std::uint8_t> copy =
            withVendorProduct(copies.subspan(at, imageSize), checksum, vendorId, productId);
        patched.insert(patched.end(), copy.begin(), copy.end());
    }
    return patched;
}

} // namespace rarizoz::d2xx

// Feeds arbitrary bytes to the parts that read what a chip hands us: EEPROM
// images of every family and raw USB descriptor blocks.
#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/usb_descriptors.hpp"
#include "platform/families/chip_family.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

using namespace rarizoz::d2xx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (const auto descriptors = parseUsbDescriptors(bytes)) {
        (void)ftdiInterfaceCount(*descriptors);
    }
    if (size < 3) {
        return 0;
    }
    // The first two bytes pick the family the way a bcdDevice would; the rest
    // is the raw read, padded or cut to what libftdi1 reads.
    const auto bcd = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    const std::optional<ChipFamily> family = familyFromBcd(bcd, data[2]);
    std::uint8_t raw[kRawReadSize] = {};
    const std::size_t payload = std::min(size - 3, sizeof raw);
    std::copy_n(data + 3, payload, raw);
    const std::optional<EepromPlan> plan = eepromPlan(family, raw);
    const std::size_t imageSize = plan ? plan->layout.imageSize : kSmallImageSize;
    // Random bytes almost never carry a valid checksum; fix it up for half of
    // the inputs so the decoder proper is reached.
    if ((data[2] & 1) != 0 && plan) {
        storeChecksum(std::span<std::uint8_t>(raw, imageSize), plan->layout.checksum);
    }
    (void)decodeEeprom(family, std::span<const std::uint8_t>(raw, imageSize));
    for (std::size_t buffer : {std::size_t{1}, std::size_t{16}, std::size_t{64}}) {
        (void)decodeEepromString(std::span<const std::uint8_t>(raw, imageSize), data[1], data[2],
                                 buffer);
    }
    return 0;
}

// Builders for the byte blobs the pure D2XX parts read: EEPROM images and
// sysfs USB descriptors.
#pragma once

#include "platform/d2xx/eeprom_checksum.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::d2xx::test {

using Bytes = std::vector<std::uint8_t>;

// The checksum in an image's last word: the rule of every 64-word image and
// of the 128-word image of an H family.
inline ChecksumRule lastWordRule(std::size_t imageSize) {
    return ChecksumRule{imageSize / 2 - 1};
}

// An EEPROM image laid out as FTDI's tools lay it out: strings as USB string
// descriptors one after another from `stringsAt`, their pointer bytes with
// +0x80, the checksum in the last word (or where a given rule keeps it).
class ImageBuilder {
public:
    explicit ImageBuilder(std::size_t size, std::size_t stringsAt = 0x18)
        : bytes_(size, 0), next_(stringsAt) {}

    ImageBuilder& byte(std::size_t at, std::uint8_t value) {
        bytes_.at(at) = value;
        return *this;
    }
    ImageBuilder& word(std::size_t at, std::uint16_t value) {
        byte(at, static_cast<std::uint8_t>(value & 0xFF));
        return byte(at + 1, static_cast<std::uint8_t>(value >> 8));
    }
    ImageBuilder& ids(std::uint16_t vendorId, std::uint16_t productId) {
        word(2, vendorId);
        return word(4, productId);
    }
    // The string is Latin-1 text; each character one UTF-16 unit.
    ImageBuilder& string(std::size_t pointerAt, std::string_view text) {
        const std::size_t length = 2 + 2 * text.size();
        byte(pointerAt, static_cast<std::uint8_t>(next_ | 0x80));
        byte(pointerAt + 1, static_cast<std::uint8_t>(length));
        byte(next_, static_cast<std::uint8_t>(length));
        byte(next_ + 1, 0x03);
        for (std::size_t i = 0; i < text.size(); ++i) {
            byte(next_ + 2 + 2 * i, static_cast<std::uint8_t>(text[i]));
            byte(next_ + 3 + 2 * i, 0);
        }
        next_ += length;
        return *this;
    }
    ImageBuilder& strings(std::string_view manufacturer, std::string_view description,
                          std::string_view serial) {
        string(0x0E, manufacturer);
        string(0x10, description);
        return string(0x12, serial);
    }
    // Bytes right after the last string, as a user area holds them.
    ImageBuilder& userArea(const Bytes& data) {
        for (std::uint8_t b : data) {
            byte(next_++, b);
        }
        return *this;
    }
    std::size_t nextFree() const { return next_; }

    Bytes sealed() const { return sealed(lastWordRule(bytes_.size())); }
    Bytes sealed(const ChecksumRule& rule) const {
        Bytes out = bytes_;
        storeChecksum(out, rule);
        return out;
    }
    Bytes unsealed() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t next_;
};

struct EndpointSpec {
    std::uint8_t address;
    std::uint8_t attributes = 0x02; // bulk
};

struct InterfaceSpec {
    std::uint8_t number;
    std::uint8_t interfaceClass = 0xFF;
    std::vector<EndpointSpec> endpoints;
    std::uint8_t alternateSetting = 0;
    int declaredEndpoints = -1; // -1: as many as given
};

// FTDI's interface i: vendor-specific, bulk 0x81 + 2i in, 0x02 + 2i out.
inline InterfaceSpec ftdiInterface(std::uint8_t i) {
    return {i,
            0xFF,
            {{static_cast<std::uint8_t>(0x81 + 2 * i)}, {static_cast<std::uint8_t>(0x02 + 2 * i)}}};
}

// The sysfs `descriptors` blob: device descriptor, then one configuration.
inline Bytes usbDescriptors(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t bcd,
                            const std::vector<InterfaceSpec>& interfaces,
                            std::uint8_t serialIndex = 3) {
    Bytes out = {18,
                 0x01,
                 0x00,
                 0x02,
                 0x00,
                 0x00,
                 0x00,
                 0x08,
                 static_cast<std::uint8_t>(vendorId & 0xFF),
                 static_cast<std::uint8_t>(vendorId >> 8),
                 static_cast<std::uint8_t>(productId & 0xFF),
                 static_cast<std::uint8_t>(productId >> 8),
                 static_cast<std::uint8_t>(bcd & 0xFF),
                 static_cast<std::uint8_t>(bcd >> 8),
                 1,
                 2,
                 serialIndex,
                 1};
    Bytes config = {9, 0x02, 0, 0, static_cast<std::uint8_t>(interfaces.size()), 1, 0, 0x80, 45};
    for (const InterfaceSpec& spec : interfaces) {
        const int declared = spec.declaredEndpoints >= 0 ? spec.declaredEndpoints
                                                         : static_cast<int>(spec.endpoints.size());
        config.insert(config.end(),
                      {9, 0x04, spec.number, spec.alternateSetting,
                       static_cast<std::uint8_t>(declared), spec.interfaceClass, 0xFF, 0xFF, 2});
        for (const EndpointSpec& endpoint : spec.endpoints) {
            config.insert(config.end(), {7, 0x05, endpoint.address, endpoint.attributes, 64, 0, 0});
        }
    }
    config[2] = static_cast<std::uint8_t>(config.size() & 0xFF);
    config[3] = static_cast<std::uint8_t>(config.size() >> 8);
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

} // namespace rarizoz::d2xx::test

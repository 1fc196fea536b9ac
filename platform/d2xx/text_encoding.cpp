#include "platform/d2xx/text_encoding.hpp"

#include "platform/d2xx/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace rarizoz::d2xx {

namespace {

char toSingleByte(std::uint32_t codePoint) {
    return codePoint <= 0xFF ? static_cast<char>(codePoint) : kUnmappable;
}

bool isHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string utf16leToSingleByte(std::span<const std::uint8_t> bytes) {
    std::string text;
    const std::size_t units = bytes.size() / 2;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = readLe16(bytes, 2 * i);
        if (isHighSurrogate(unit) && i + 1 < units) {
            const auto next = readLe16(bytes, 2 * i + 2);
            if (isLowSurrogate(next)) {
                ++i;
            }
            text.push_back(kUnmappable);
            continue;
        }
        text.push_back(toSingleByte(unit));
    }
    return text;
}

std::string utf8ToSingleByte(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int continuation = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            continuation = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            continuation = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            continuation = 3;
            codePoint = lead & 0x07;
        } else {
            out.push_back(kUnmappable);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool wellFormed = true;
        for (int k = 0; k < continuation; ++k, ++j) {
            if (j >= text.size() || (static_cast<std::uint8_t>(text[j]) & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(text[j]) & 0x3F);
        }
        // Overlong forms would smuggle ASCII (even NUL) past the check.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (!wellFormed || codePoint < kMinimum[continuation]) {
            // Resume at the first byte that was not part of the sequence.
            out.push_back(kUnmappable);
            i = j;
            continue;
        }
        out.push_back(toSingleByte(codePoint));
        i = j;
    }
    return out;
}

void storeCut(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace rarizoz::d2xx

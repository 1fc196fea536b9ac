#include "driver/udev_releases.hpp"

#include "platform/families/chip_family.hpp"

#include <cstdint>
#include <cstdio>

namespace rarizoz::driver {

std::string udevReleaseNumbers() {
    std::string pattern;
    for (const std::uint16_t release : d2xx::familyReleaseNumbers()) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(release));
        pattern += (pattern.empty() ? "" : "|") + std::string(digits);
    }
    return pattern;
}

std::optional<std::string> withReleaseNumbers(std::string_view ruleTemplate) {
    const std::string numbers = udevReleaseNumbers();
    std::string text(ruleTemplate);
    bool replaced = false;
    for (std::size_t at = text.find(kReleaseNumbersPlaceholder); at != std::string::npos;
         at = text.find(kReleaseNumbersPlaceholder, at + numbers.size())) {
        text.replace(at, kReleaseNumbersPlaceholder.size(), numbers);
        replaced = true;
    }
    if (!replaced) {
        return std::nullopt;
    }
    return text;
}

} // namespace rarizoz::driver

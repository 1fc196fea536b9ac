// The release numbers (bcdDevice) of FTDI's families as udev rules match them: the shipped
// rule, made at build time from its template, and the rule --bind writes. Pure; the numbers
// come from the family table (platform/families/chip_family.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rarizoz::driver {

// Where a rule's template wants the release numbers.
inline constexpr std::string_view kReleaseNumbersPlaceholder = "@FTDI_RELEASE_NUMBERS@";

// "0200|0400|...|3600": every family's release number as sysfs writes bcdDevice (four
// lower-case hex digits), ascending, as alternatives of one udev match.
std::string udevReleaseNumbers();

// The template with every placeholder replaced; nothing for a template without one.
std::optional<std::string> withReleaseNumbers(std::string_view ruleTemplate);

} // namespace rarizoz::driver

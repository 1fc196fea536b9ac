// The aliases the kernel's modules answer to, as depmod lists them in modules.alias (and in
// modules.builtin.alias for drivers built in): lines "alias PATTERN MODULE", each PATTERN a
// shell wildcard (`*`, `?`, `[...]`) that a device's name for module loading (usb_modalias.hpp)
// must match as a whole. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rarizoz::driver {

// The patterns of `module`'s alias lines in that text, in their order. A module name matches
// with '-' and '_' taken as one, as modprobe takes them. A line of any other form (a comment,
// another keyword, a field missing or one too many) is skipped.
std::vector<std::string> moduleAliases(std::string_view text, std::string_view module);

// Whether the pattern matches the whole modalias, as modprobe and udev's module loading
// match it (fnmatch(3) without flags).
bool aliasMatches(const std::string& pattern, const std::string& modalias);

} // namespace rarizoz::driver

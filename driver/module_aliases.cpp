/*
 * Cuts the text into lines and the lines into fields, and keeps the pattern of each line that has
 * the right form and module. The fields are views into the caller's text, but the patterns
 * returned are copies and may outlive it.
 */
#include "driver/module_aliases.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cstddef>

namespace rarizoz::driver {

namespace {

// '\r' counts as a blank, so a line ending in CR LF does not leave it stuck to the module's name.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The blank-separated fields of a line; at most `limit` + 1, so that one too many shows.
std::vector<std::string_view> fields(std::string_view line, std::size_t limit) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    // With a limit of 3 the loop stops at 4 fields: "alias P M extra" gives 4 and is refused by
    // its count.
    while (found.size() <= limit) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        found.push_back(line.substr(start, at - start));
    }
    return found;
}

bool sameModule(std::string_view a, std::string_view b) {
    const auto folded = [](char c) { return c == '-' ? '_' : c; };
    // Given both ends, std::equal also finds names of different length unequal, so "ftdi_sio" does
    // not match a longer name that starts with it.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return folded(x) == folded(y); });
}

} // namespace

std::vector<std::string> moduleAliases(std::string_view text, std::string_view module) {
    constexpr std::size_t kFields = 3; // "alias", the pattern, the module
    std::vector<std::string> patterns;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Done before any line is skipped, so each pass shortens the text and the loop ends. A
        // last line without a newline empties it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::vector<std::string_view> parts = fields(line, kFields);
        // fnmatch reads a pattern up to its first NUL, which would make it another pattern.
        if (parts.size() != kFields || parts[0] != "alias" ||
            parts[1].find('\0') != std::string_view::npos || !sameModule(parts[2], module)) {
            continue;
        }
        patterns.emplace_back(parts[1]);
    }
    return patterns;
}

bool aliasMatches(const std::string& pattern, const std::string& modalias) {
    // fnmatch gives 0 only for a match; an error of its own counts as no match.
    return ::fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0;
}

} // namespace rarizoz::driver

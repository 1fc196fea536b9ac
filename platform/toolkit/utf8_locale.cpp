#include "platform/toolkit/utf8_locale.hpp"

#include <algorithm>
#include <cctype>

namespace rarizoz::toolkit {

namespace {

constexpr std::string_view kCtype = kLocaleCategories.front();

// The variable's value; empty where it is unset, as an empty value counts.
std::string valueOf(const LocaleVariables& variables, std::string_view name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The UTF-8 locales to try for LC_CTYPE, best first: the same language and territory (and
// modifier, as sr_RS.UTF-8@latin), then the C library's own.
std::vector<std::string> utf8Candidates(const std::string& ctype) {
    std::vector<std::string> candidates;
    const std::size_t at = ctype.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : ctype.substr(at);
    const std::string language = ctype.substr(0, std::min(ctype.find('.'), at));
    if (!language.empty() && language != "C" && language != "POSIX") {
        if (!modifier.empty()) {
            candidates.push_back(language + ".UTF-8" + modifier);
        }
        candidates.push_back(language + ".UTF-8");
    }
    candidates.push_back("C.UTF-8");
    candidates.push_back("C.utf8");
    return candidates;
}

} // namespace

bool isUtf8(std::string_view codeset) {
    return equalsIgnoringCase(codeset, "UTF-8") || equalsIgnoringCase(codeset, "utf8");
}

std::string localeOf(const LocaleVariables& variables, std::string_view category) {
    for (const std::string_view name : {std::string_view("LC_ALL"), category}) {
        if (std::string value = valueOf(variables, name); !value.empty()) {
            return value;
        }
    }
    const std::string lang = valueOf(variables, "LANG");
    return lang.empty() ? std::string("C") : lang;
}

Utf8Decision utf8Decision(const LocaleVariables& variables, const InstalledCodeset& installed) {
    // setlocale(LC_ALL, "") takes every category or none: one that is not installed leaves
    // all of them at C.
    std::map<std::string_view, std::string> localeOfCategory;
    bool allInstalled = true;
    for (const std::string_view category : kLocaleCategories) {
        localeOfCategory[category] = localeOf(variables, category);
        allInstalled = allInstalled && installed(localeOfCategory[category]).has_value();
    }
    const std::optional<std::string> codeset =
        installed(allInstalled ? localeOfCategory[kCtype] : "C");
    if (codeset && isUtf8(*codeset)) {
        return NoSwitch::AlreadyUtf8;
    }

    std::optional<std::string> characters;
    for (const std::string& candidate : utf8Candidates(localeOfCategory[kCtype])) {
        const std::optional<std::string> candidateCodeset = installed(candidate);
        if (candidateCodeset && isUtf8(*candidateCodeset)) {
            characters = candidate;
            break;
        }
    }
    if (!characters) {
        return NoSwitch::NoUtf8Locale;
    }

    // LC_ALL would outweigh LC_CTYPE: it goes, and each category that it named is named on
    // its own.
    Utf8Switch change{*characters, {}};
    LocaleVariables after = variables;
    if (!valueOf(variables, "LC_ALL").empty()) {
        change.changes.push_back({"LC_ALL", std::nullopt});
        after.erase("LC_ALL");
    }
    for (const std::string_view category : kLocaleCategories) {
        std::string wanted = *characters;
        if (category != kCtype) {
            wanted = installed(localeOfCategory[category]) ? localeOfCategory[category]
                                                           : std::string("C");
        }
        if (localeOf(after, category) != wanted) {
            change.changes.push_back({std::string(category), wanted});
            after[std::string(category)] = wanted;
        }
    }
    return change;
}

} // namespace rarizoz::toolkit

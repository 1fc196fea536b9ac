// The C library's side of utf8_locale.hpp: which locales it can load, and the environment.
#include "platform/toolkit/utf8_locale.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace rarizoz::toolkit {

std::optional<std::string> installedCodeset(const std::string& locale) {
    // An empty name would make newlocale read the environment itself.
    if (locale.empty()) {
        return std::nullopt;
    }
    const locale_t loaded = ::newlocale(LC_ALL_MASK, locale.c_str(), locale_t{});
    if (loaded == locale_t{}) {
        return std::nullopt;
    }
    std::string codeset = ::nl_langinfo_l(CODESET, loaded);
    ::freelocale(loaded);
    return codeset;
}

LocaleVariables localeVariables() {
    LocaleVariables variables;
    const auto take = [&variables](std::string_view name) {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str())) {
            variables[key] = value;
        }
    };
    take("LANG");
    take("LC_ALL");
    for (const std::string_view category : kLocaleCategories) {
        take(category);
    }
    return variables;
}

void useUtf8Characters() {
    const Utf8Decision decision = utf8Decision(localeVariables(), installedCodeset);
    if (const auto* change = std::get_if<Utf8Switch>(&decision)) {
        for (const VariableChange& variable : change->changes) {
            if (variable.value) {
                ::setenv(variable.name.c_str(), variable.value->c_str(), 1);
            } else {
                ::unsetenv(variable.name.c_str());
            }
        }
    }
}

} // namespace rarizoz::toolkit

// The character set the program runs in. Qt 6 reads and writes the system's 8-bit text as
// UTF-8 whatever the locale says. Its application object applies the environment's locale
// (setlocale(LC_ALL, "")); where LC_CTYPE then has another character set, Qt 6.8 switches
// LC_CTYPE itself and says so in four lines on standard error, and Qt 6.4 leaves it as it is.
// That is so with no locale at all (a fresh Debian machine), with C or POSIX, and with a locale
// that is not installed, for which the C library keeps C. So before Qt looks, the program makes
// the environment name an installed UTF-8 LC_CTYPE: Qt's own setlocale then finds it, and so do
// the program the tool starts (modprobe, for --bind), which inherits the environment.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rarizoz::toolkit {

// The categories setlocale(LC_ALL, "") reads, each by its variable; LC_CTYPE first.
inline constexpr std::array<std::string_view, 12> kLocaleCategories{
    "LC_CTYPE", "LC_NUMERIC", "LC_TIME",    "LC_COLLATE",   "LC_MONETARY",    "LC_MESSAGES",
    "LC_PAPER", "LC_NAME",    "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// LANG, LC_ALL and the categories' variables as the environment has them; one that is not
// set is not in the map.
using LocaleVariables = std::map<std::string, std::string, std::less<>>;

// The character set (CODESET) of a locale the C library can load; nothing for one it cannot.
using InstalledCodeset = std::function<std::optional<std::string>(const std::string& locale)>;

struct VariableChange {
    std::string name;
    std::optional<std::string> value; // nothing: the variable is taken away
    friend bool operator==(const VariableChange&, const VariableChange&) = default;
};

// LC_CTYPE becomes `characters` through `changes`. Every other category gets the locale its
// variables name where that one is installed, and C where it is not. Where every category's
// locale is installed, that is what the C library gave it already; where one is missing, the
// C library gave C to all of them, and the switch gives the installed ones their locale.
struct Utf8Switch {
    std::string characters;
    std::vector<VariableChange> changes; // in the order they are made
};

enum class NoSwitch {
    AlreadyUtf8,  // LC_CTYPE's character set is UTF-8 already
    NoUtf8Locale, // not even C.UTF-8 is installed: Qt's own warning then says it
};

using Utf8Decision = std::variant<NoSwitch, Utf8Switch>;

// Whether a character set is UTF-8, as Qt tells it: "UTF-8" or "utf8" in any case.
bool isUtf8(std::string_view codeset);

// The locale setlocale(LC_ALL, "") gives the category under these variables: LC_ALL, else
// the category's own variable, else LANG, else C; an empty value counts as unset.
std::string localeOf(const LocaleVariables& variables, std::string_view category);

// What the environment needs so that LC_CTYPE is UTF-8: the same language's UTF-8 locale
// where it is installed (de_DE.ISO-8859-1 gives de_DE.UTF-8), else C.UTF-8.
Utf8Decision utf8Decision(const LocaleVariables& variables, const InstalledCodeset& installed);

// The C library's answer, without touching the program's own locale.
std::optional<std::string> installedCodeset(const std::string& locale);

// The locale variables of this process's environment.
LocaleVariables localeVariables();

// Makes this process's environment name a UTF-8 LC_CTYPE where it does not: first thing in
// main, before any thread is started and before Qt reads the environment.
void useUtf8Characters();

} // namespace rarizoz::toolkit

// The command line's parse table: an argument list and the invocation it gives, or the usage
// error. Its test runs every table instantiated over it, in whichever file.
#pragma once

#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace rarizoz::cli::parse_table {

struct Expected {
    Command command;
    const char* serial = "";
    const char* file = "";
    bool yes = false;
    bool noBackup = false;
    bool familyPid = false;
    std::optional<driver::UsbPair> pair = std::nullopt;
    const char* port = "";
    std::optional<driver::UsbPair> newPair = std::nullopt;
    bool dryRun = false;
    std::optional<int> waitSeconds = std::nullopt;
};

struct ParseCase {
    const char* name;
    std::vector<const char*> arguments; // after the program name
    std::optional<Expected> invocation;
    const char* usageError = ""; // when no invocation is expected
};

inline void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

} // namespace rarizoz::cli::parse_table

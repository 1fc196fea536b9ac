// The command line and the control lines of rarizoz-emulator. Pure.
#pragma once

#include "tools/emulator/emulator.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rarizoz::emulator::launcher {

// MODEL is TYPE or TYPE:PART, e.g. FT232H:93C66 (see usage()).
struct ChipSpec {
    ChipModel model;
    std::filesystem::path file;
    // --forgetful-chip: the chip does not keep a write over an unplug (Chip::setWritesForgotten).
    bool forgetsWrites = false;
};

// rarizoz-emulator image MODEL VID PID MANUFACTURER DESCRIPTION SERIAL FILE
struct ImageCommand {
    ChipModel model;
    ChipIdentity identity;
    std::filesystem::path file;
};

// rarizoz-emulator run [--chip MODEL=FILE]... [--forgetful-chip MODEL=FILE]... [--control PATH]
//                      -- COMMAND [ARG...]
struct RunCommand {
    std::vector<ChipSpec> chips;
    std::optional<std::filesystem::path> control;
    std::vector<std::string> command;
};

struct UsageError {
    std::string message;
};

using Command = std::variant<ImageCommand, RunCommand, UsageError>;

Command parseCommandLine(const std::vector<std::string>& args);

// TYPE, or TYPE:PART with a part that type can carry; either followed by
// @RELEASE (hex, as parseHex16 reads it) for another release number.
std::optional<ChipModel> parseChipModel(std::string_view text);

// MODEL=FILE
std::optional<ChipSpec> parseChipSpec(std::string_view text);

struct PlugLine {
    ChipSpec chip;
};
struct UnplugLine {
    std::filesystem::path file;
};
struct BlankLine {};
struct BadLine {
    std::string message;
};
using ControlLine = std::variant<PlugLine, UnplugLine, BlankLine, BadLine>;

// "plug MODEL=FILE" or "unplug FILE".
ControlLine parseControlLine(std::string_view line);

std::string usage();

} // namespace rarizoz::emulator::launcher

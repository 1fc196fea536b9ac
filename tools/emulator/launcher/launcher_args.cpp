#include "tools/emulator/launcher/launcher_args.hpp"

namespace rarizoz::emulator::launcher {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string typeList() {
    return "FT232R, FT232BM, FT2232C, FT2232H, FT4232H, FT232H, FT230X or FT240X";
}

Command parseImage(const std::vector<std::string>& args) {
    if (args.size() != 8) {
        return UsageError{"image takes MODEL VID PID MANUFACTURER DESCRIPTION SERIAL FILE"};
    }
    const auto model = parseChipModel(args[1]);
    if (!model) {
        return UsageError{"unknown chip model '" + args[1] + "' (TYPE[:PART][@RELEASE], TYPE " +
                          typeList() + ")"};
    }
    const auto vendorId = parseHex16(args[2]);
    if (!vendorId) {
        return UsageError{"the VID '" + args[2] + "' is no 16-bit hex number"};
    }
    const auto productId = parseHex16(args[3]);
    if (!productId) {
        return UsageError{"the PID '" + args[3] + "' is no 16-bit hex number"};
    }
    if (args[7].empty()) {
        return UsageError{"the image FILE is empty"};
    }
    return ImageCommand{*model, ChipIdentity{*vendorId, *productId, args[4], args[5], args[6]},
                        args[7]};
}

Command parseRun(const std::vector<std::string>& args) {
    RunCommand run;
    std::size_t i = 1;
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& option = args[i];
        if (option == "--chip" || option == "--forgetful-chip" || option == "--control") {
            if (i + 1 >= args.size()) {
                return UsageError{option + " needs a value"};
            }
            const std::string& value = args[++i];
            if (option == "--control") {
                if (run.control || value.empty()) {
                    return UsageError{"give one --control PATH"};
                }
                run.control = value;
                continue;
            }
            auto chip = parseChipSpec(value);
            if (!chip) {
                return UsageError{option +
                                  " wants MODEL=FILE with MODEL TYPE[:PART][@RELEASE], TYPE " +
                                  typeList() + ", not '" + value + "'"};
            }
            chip->forgetsWrites = option == "--forgetful-chip";
            run.chips.push_back(*chip);
        } else {
            return UsageError{"unknown option '" + option + "'"};
        }
    }
    if (i >= args.size()) {
        return UsageError{"run needs -- COMMAND [ARG...]"};
    }
    run.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    if (run.command.empty()) {
        return UsageError{"run needs a COMMAND after --"};
    }
    return run;
}

} // namespace

std::optional<ChipModel> parseChipModel(std::string_view text) {
    std::optional<std::uint16_t> release;
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        release = parseHex16(text.substr(at + 1));
        if (!release) {
            return std::nullopt;
        }
        text = text.substr(0, at);
    }
    const auto colon = text.find(':');
    const auto type = parseChipType(text.substr(0, colon));
    if (!type) {
        return std::nullopt;
    }
    ChipModel model(*type);
    if (colon != std::string_view::npos) {
        const auto part = parseEepromPart(text.substr(colon + 1));
        if (!part || !partFits(*type, *part)) {
            return std::nullopt;
        }
        model = ChipModel(*type, *part);
    }
    return release ? withRelease(model, *release) : model;
}

std::optional<ChipSpec> parseChipSpec(std::string_view text) {
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size()) {
        return std::nullopt;
    }
    const auto model = parseChipModel(text.substr(0, equals));
    if (!model) {
        return std::nullopt;
    }
    return ChipSpec{*model, std::filesystem::path(std::string(text.substr(equals + 1)))};
}

ControlLine parseControlLine(std::string_view line) {
    line = trim(line);
    if (line.empty()) {
        return BlankLine{};
    }
    const auto space = line.find_first_of(" \t");
    const std::string_view verb = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (verb == "plug") {
        const auto chip = parseChipSpec(rest);
        if (!chip) {
            return BadLine{"plug wants MODEL=FILE with MODEL TYPE[:PART][@RELEASE], TYPE " +
                           typeList()};
        }
        return PlugLine{*chip};
    }
    if (verb == "unplug") {
        if (rest.empty()) {
            return BadLine{"unplug wants FILE"};
        }
        return UnplugLine{std::filesystem::path(std::string(rest))};
    }
    return BadLine{"unknown control command '" + std::string(verb) + "'"};
}

Command parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        return UsageError{"no command given"};
    }
    if (args[0] == "image") {
        return parseImage(args);
    }
    if (args[0] == "run") {
        return parseRun(args);
    }
    return UsageError{"unknown command '" + args[0] + "'"};
}

std::string usage() {
    return "usage: rarizoz-emulator image MODEL VID PID MANUFACTURER DESCRIPTION SERIAL FILE\n"
           "       rarizoz-emulator run [--chip MODEL=FILE]... [--forgetful-chip MODEL=FILE]...\n"
           "                            [--control PATH] -- COMMAND [ARG...]\n"
           "--forgetful-chip serves a chip whose reads show a write until it is unplugged;\n"
           "plugged again from FILE, it is as it was before (FILE never changes).\n"
           "MODEL is TYPE[:PART][@RELEASE]: TYPE:PART for a chip on another EEPROM than its\n"
           "usual one, @RELEASE for one that reports another release number (bcdDevice,\n"
           "hex, e.g. FT2232H@3600 for a two-channel chip of the FT4232HA's).\n"
           "TYPE is " +
           typeList() +
           ".\n"
           "PART is 93C46, 93C56 or 93C66 for the chips with an external EEPROM (FT232BM and\n"
           "FT2232C usually 93C46, the H types 93C56); FT232R and the FT-X (FT230X, FT240X)\n"
           "have their own memory.\n"
           "VID and PID are hex, e.g. 1209 0001.\n";
}

} // namespace rarizoz::emulator::launcher

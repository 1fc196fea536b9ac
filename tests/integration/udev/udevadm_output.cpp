/*
 * Picks properties and queued commands out of the text of `udevadm test`, line by line, in both of
 * its layouts. The property reader first decides whether the text has a heading and then holds to
 * that layout; the command reader accepts both forms in one pass. In both, a blank or unindented
 * line ends the section before it.
 */
#include "tests/integration/udev/udevadm_output.hpp"

#include <sstream>

namespace rarizoz::emulator::test {

namespace {

bool hasHeading(const std::string& output) {
    return output.rfind("Properties:\n", 0) == 0 ||
           output.find("\nProperties:\n") != std::string::npos;
}

} // namespace

std::optional<std::string> udevadmProperty(const std::string& output, const std::string& name) {
    const std::string prefix = name + "=";
    // Under a heading only the indented lines below it count: other sections print key=value
    // lines too, and an unindented one there is no property.
    const bool headed = hasHeading(output);
    // Stays false until the heading is met, so indented log lines before it are passed over.
    bool underHeading = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (headed) {
            const std::size_t text = line.find_first_not_of(" \t");
            if (text == 0 || text == std::string::npos) {
                underHeading = line == "Properties:";
                continue;
            }
            if (!underHeading) {
                continue;
            }
            line.erase(0, text);
        }
        // The prefix includes the "=", so asking for TAG does not find "TAGS=...". The first match
        // wins, and a property printed without a value gives an empty string, not nullopt.
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}

std::vector<std::string> udevadmRunCommands(const std::string& output) {
    std::vector<std::string> commands;
    bool queued = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t text = line.find_first_not_of(" \t");
        if (text == 0 || text == std::string::npos) {
            queued = line == "Queued commands:";
            const std::string prefix = "run: '";
            // The size test keeps the opening quote of a bare "run: '" from also passing as the
            // closing one. Only the last quote is cut off, so quotes inside a shell command
            // survive.
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '\'') {
                commands.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            }
            continue;
        }
        if (!queued) {
            continue;
        }
        line.erase(0, text);
        for (const std::string kind : {"RUN{builtin} : ", "RUN{program} : "}) {
            if (line.rfind(kind, 0) == 0) {
                commands.push_back(line.substr(kind.size()));
            }
        }
    }
    return commands;
}

} // namespace rarizoz::emulator::test

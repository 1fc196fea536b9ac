// rarizoz-emulator: writes EEPROM images for emulated FTDI chips, and runs a
// command on an emulated USB bus that serves such chips.
#include "tools/emulator/launcher/launcher_args.hpp"
#include "tools/emulator/launcher/run_command.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

using namespace rarizoz::emulator;
using namespace rarizoz::emulator::launcher;

constexpr int kUsageError = 2;

int writeImage(const ImageCommand& command) {
    std::vector<std::uint8_t> image;
    try {
        image = buildImage(command.model, command.identity);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "rarizoz-emulator: %s\n", error.what());
        return kUsageError;
    }
    std::ofstream out(command.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "rarizoz-emulator: cannot write %s\n", command.file.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto command = parseCommandLine(args);
    if (const auto* error = std::get_if<UsageError>(&command)) {
        std::fprintf(stderr, "rarizoz-emulator: %s\n%s", error->message.c_str(), usage().c_str());
        return kUsageError;
    }
    if (const auto* image = std::get_if<ImageCommand>(&command)) {
        return writeImage(*image);
    }
    if (!underPreload()) {
        reexecUnderPreload(argv);
        return 1;
    }
    return runCommand(std::get<RunCommand>(command));
}

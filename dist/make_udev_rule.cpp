// Build-time tool: writes the shipped udev rule from its template, with the release numbers
// of the family table in place of the placeholder, so that the rule and the program know
// the same families. Not installed.
//
//   make_udev_rule TEMPLATE OUTPUT
#include "driver/udev_releases.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "make_udev_rule: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail("usage: make_udev_rule TEMPLATE OUTPUT");
    }
    const std::filesystem::path input = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        return fail("cannot open " + input.string());
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return fail("cannot read " + input.string());
    }
    const std::optional<std::string> rule = rarizoz::driver::withReleaseNumbers(text);
    if (!rule) {
        return fail(input.string() + " has no " +
                    std::string(rarizoz::driver::kReleaseNumbersPlaceholder));
    }
    // Whole or not at all: a build cut short leaves no half rule to install.
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << *rule;
        if (!out.flush()) {
            return fail("cannot write " + partial.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        return fail("cannot rename " + partial.string() + ": " + error.message());
    }
    return 0;
}

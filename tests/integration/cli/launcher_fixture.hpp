// The real binary's commands under rarizoz-emulator, as a user runs them: chips served from
// image files of the test's own, the binary's backups in the test's own state folder.
#pragma once

#include "tests/integration/cli/binaries.hpp"
#include "tests/integration/emulator/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rarizoz::emulator {

// What the launcher's tests use of the emulator's test support.
using test::ProcessResult;
using test::readFile;
using test::runProcess;
using test::sampleIdentity;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

struct ServedChip {
    ChipType type;
    std::filesystem::path image;
    bool forgets = false; // --forgetful-chip: it does not keep a write over a replug
};

class CommandLineTest : public ::testing::Test {
protected:
    // A chip of that type with a maker's VID/PID, served from a file of its own.
    ServedChip chip(const std::string& serial, ChipType type = ChipType::FT232R,
                    std::uint16_t vendorId = 0x1209, std::uint16_t productId = 0x0001) {
        ChipIdentity identity = test::sampleIdentity(serial);
        identity.vendorId = vendorId;
        identity.productId = productId;
        const auto file = dir_ / (serial + ".img");
        test::writeFile(file, buildImage(type, identity));
        return {type, file};
    }

    std::filesystem::path stateHome() const { return dir_ / "state"; }
    std::filesystem::path backups() const { return stateHome() / "rarizoz" / "backups"; }

    // rarizoz with these arguments on a bus with these chips, its backups under
    // the test's own state folder, standard input from `input`. `whileRunning` gets the
    // launcher's pid (its standard output is the binary's), and with `control` the launcher
    // reads the lines of that FIFO.
    test::ProcessResult run(const std::vector<ServedChip>& chips,
                            const std::vector<std::string>& args,
                            const std::string& input = "/dev/null",
                            const std::function<void(int pid)>& whileRunning = {},
                            const std::filesystem::path& control = {}) {
        std::vector<std::string> argv{"/usr/bin/env", "XDG_STATE_HOME=" + stateHome().string(),
                                      kLauncher, "run"};
        for (const ServedChip& c : chips) {
            argv.push_back(c.forgets ? "--forgetful-chip" : "--chip");
            argv.push_back(std::string(chipTypeName(c.type)) + "=" + c.image.string());
        }
        if (!control.empty()) {
            argv.push_back("--control");
            argv.push_back(control.string());
        }
        argv.push_back("--");
        argv.push_back(kRarizoz);
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcess(argv, whileRunning, input);
    }

    std::vector<std::filesystem::path> backupFiles() const { return test::filesIn(backups()); }

    test::TempDir dir_;
};

// The image after a VID/PID change equals the one before except in bytes 2-5
// (VID and PID) and the last word (the checksum).
// The window's closing line of a change, as the commands print it.
inline const std::string kDoneText =
    "VID/PID geändert!\n"
    "Die Änderung wird erst nach erneuten anschliessen des Gerätes sichtbar.\n"
    "Ab jetzt benötigen sie unter Windows den original FTDI Treiber.\n";

// A write's first lines name its chip: the chip, its family, part and pairs, the words, and
// for a memory written whole a line that says so. Those lines of `out` (none where it does
// not start with them), and what follows them.
inline std::string namingLines(const std::string& out) {
    if (out.rfind("Chip: ", 0) != 0) {
        return {};
    }
    std::size_t end = 0;
    for (int line = 0; line < 4 && end < out.size(); ++line) {
        const std::size_t next = out.find('\n', end);
        const std::string text = out.substr(end, next - end);
        if (line == 3 && text.find("schreibt seinen Speicher als Ganzes") == std::string::npos) {
            break;
        }
        end = next == std::string::npos ? out.size() : next + 1;
    }
    return out.substr(0, end);
}
inline std::string afterNaming(const std::string& out) {
    return out.substr(namingLines(out).size());
}

inline void expectOnlyIdsAndChecksumChanged(const std::vector<std::uint8_t>& before,
                                            const std::vector<std::uint8_t>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool mayChange = (i >= 2 && i <= 5) || i + 2 >= before.size();
        if (!mayChange) {
            EXPECT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[2], 0x03);
    EXPECT_EQ(after[3], 0x04);
    EXPECT_EQ(after[4], 0x01);
    EXPECT_EQ(after[5], 0x60);
}

} // namespace rarizoz::emulator

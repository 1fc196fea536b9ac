// The real binary as a child of the test, on the test's own emulated bus: so that a test can
// plug what the launcher does not serve (a USB stick, chips that share a serial), look at
// the emulated kernel's drivers, and unplug while the binary works.
#pragma once

#include "driver/usb_pair.hpp"
#include "tests/integration/cli/binaries.hpp"
#include "tests/integration/emulator/test_support.hpp"
#include "tests/support/emulated_bus.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::emulator {

class BusCommandTest : public test::EmulatedBusTest {
protected:
    // A chip of that type with the sample strings, the serial (empty: none) and the pair.
    Chip& plugChip(const std::string& serial, const ChipModel& model = ChipType::FT232R,
                   driver::UsbPair pair = {0x1209, 0x0001}) {
        ChipIdentity identity = test::sampleIdentity(serial);
        identity.serial = serial;
        identity.vendorId = pair.vendorId;
        identity.productId = pair.productId;
        Chip& chip = plugImage(model, buildImage(model, identity),
                               "chip-" + std::to_string(images_.size()) + ".img");
        images_.emplace_back(&chip, chip.eeprom());
        return chip;
    }

    // The real binary with these arguments, as root unless `asNobody`; `whileRunning` gets its
    // pid.
    test::ProcessResult rarizoz(const std::vector<std::string>& args, test::EnvChanges env = {},
                                bool asNobody = false,
                                const std::function<void(int pid)>& whileRunning = {}) {
        std::vector<std::string> argv;
        if (asNobody) {
            argv = {"setpriv", std::string("--reuid=") + kUnprivilegedId,
                    std::string("--regid=") + kUnprivilegedId, "--clear-groups"};
        }
        argv.push_back(kRarizoz);
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcessWithEnv(argv, environment(std::move(env)), whileRunning);
    }

    // What every run of the binary gets: its backups in the test's own state folder.
    virtual test::EnvChanges environment(test::EnvChanges env) const {
        env.emplace_back("XDG_STATE_HOME", stateHome().string());
        return env;
    }

    std::filesystem::path stateHome() const { return dir_ / "state"; }
    std::vector<std::filesystem::path> backupFiles() const {
        return test::filesIn(stateHome() / "rarizoz" / "backups");
    }

    // The EEPROM of the n-th chip plugged, as it was plugged.
    const std::vector<std::uint8_t>& pluggedImage(std::size_t n) const { return images_[n].second; }

    // No chip was opened, and every EEPROM is as it was plugged.
    void expectNoChipTouched() const {
        for (const auto& [chip, image] : images_) {
            EXPECT_EQ(chip->transferCount(), 0u) << chip->identity().serial;
            EXPECT_EQ(chip->eeprom(), image) << chip->identity().serial;
        }
    }

    std::vector<std::pair<Chip*, std::vector<std::uint8_t>>> images_;
};

} // namespace rarizoz::emulator

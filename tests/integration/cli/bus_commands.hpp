// The real binary as a child of the test, on the test's own emulated bus: so that a test can
// plug what the launcher does not serve (a USB stick, chips that share a serial) and unplug
// while the binary waits.
#pragma once

#include "tests/integration/emulator/test_support.hpp"
#include "tests/support/emulated_bus.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace rarizoz::emulator {

class BusCommandTest : public test::EmulatedBusTest {
protected:
    // A chip of that type with the sample strings, the serial (empty: none) and the pair.
    Chip& plugChip(const std::string& serial, ChipType type = ChipType::FT232R,
                   std::uint16_t vendorId = 0x1209, std::uint16_t productId = 0x0001) {
        ChipIdentity identity = test::sampleIdentity(serial);
        identity.serial = serial;
        identity.vendorId = vendorId;
        identity.productId = productId;
        Chip& chip = plugImage(type, buildImage(type, identity),
                               "chip-" + std::to_string(images_.size()) + ".img");
        images_.emplace_back(&chip, chip.eeprom());
        return chip;
    }

    // rarizoz with these arguments, its backups in the test's own state folder.
    test::ProcessResult rarizoz(const std::vector<std::string>& args, test::EnvChanges env = {}) {
        std::vector<std::string> argv{RARIZOZ_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        env.emplace_back("XDG_STATE_HOME", stateHome().string());
        return test::runProcessWithEnv(argv, env);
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

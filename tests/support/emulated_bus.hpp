// A fresh emulated USB bus per test, with its image files in a temporary
// folder. The process must run under umockdev's preload (CTest sets it); a bus
// that cannot be made fails the test and says why.
#pragma once

#include "tests/support/temp_files.hpp"
#include "tools/emulator/emulator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rarizoz::test {

class EmulatedBusTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    emulator::Bus& bus() { return *bus_; }

    // A new image file in the test's folder, under a name of its own.
    std::filesystem::path writeImage(const std::string& name,
                                     const std::vector<std::uint8_t>& image);

    // Writes the image to a new file in the test's folder and plugs a chip of
    // that model served from it.
    emulator::Chip& plugImage(const emulator::ChipModel& model,
                              const std::vector<std::uint8_t>& image,
                              const std::string& name = "chip.img");

    TempDir dir_;
    std::unique_ptr<emulator::Bus> bus_;

private:
    int files_ = 0;
};

} // namespace rarizoz::test

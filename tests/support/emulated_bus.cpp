#include "tests/support/emulated_bus.hpp"

namespace rarizoz::test {

void EmulatedBusTest::SetUp() {
    try {
        bus_ = std::make_unique<emulator::Bus>();
    } catch (const emulator::EmulatorError& error) {
        GTEST_FAIL() << "no emulated bus could be made: " << error.what();
    }
    if (!emulator::Bus::preloadActive()) {
        bus_.reset();
        GTEST_FAIL() << "the emulated bus needs LD_PRELOAD=libumockdev-preload.so.0 "
                        "(run the test through ctest, which sets it)";
    }
}

void EmulatedBusTest::TearDown() {
    bus_.reset();
}

std::filesystem::path EmulatedBusTest::writeImage(const std::string& name,
                                                  const std::vector<std::uint8_t>& image) {
    const std::filesystem::path file = dir_ / (name + "-" + std::to_string(++files_) + ".bin");
    writeFile(file, image);
    return file;
}

emulator::Chip& EmulatedBusTest::plugImage(const emulator::ChipModel& model,
                                           const std::vector<std::uint8_t>& image,
                                           const std::string& name) {
    const std::filesystem::path file = dir_ / name;
    writeFile(file, image);
    return bus_->plug(model, file);
}

} // namespace rarizoz::test

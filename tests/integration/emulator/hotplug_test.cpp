// Chips come and go as on a real bus: with their uevents, their sysfs
// records and /dev nodes.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace rarizoz::emulator {
namespace {

class EmulatorHotplug : public test::EmulatedBusTest {};

TEST_F(EmulatorHotplug, PlugSendsAddAndUnplugSendsRemove) {
    test::UsbMonitor monitor;
    const auto image = buildImage(ChipType::FT2232H, test::sampleIdentity());
    Chip& chip = plugImage(ChipType::FT2232H, image);

    const auto added = monitor.next();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->action, "add");
    EXPECT_EQ(added->syspath, chip.sysfsPath());
    EXPECT_EQ(bus_->find(dir_ / "chip.img"), &chip);

    bus_->unplug(chip);
    const auto removed = monitor.next();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->action, "remove");
    EXPECT_EQ(removed->syspath, chip.sysfsPath());
    EXPECT_FALSE(chip.present());
    EXPECT_FALSE(std::filesystem::exists(chip.sysfsPath()));
    EXPECT_FALSE(std::filesystem::exists(chip.devicePath()));
    EXPECT_EQ(bus_->find(dir_ / "chip.img"), nullptr);

    test::UsbContext usb;
    EXPECT_EQ(usb.find(chip.busNumber(), chip.deviceAddress()), nullptr);

    bus_->unplug(chip); // already gone: nothing happens
    EXPECT_EQ(chip.eeprom(), image) << "a chip that left can still be inspected";
}

TEST_F(EmulatorHotplug, ReplugGetsANewAddressAndTheImageWrittenMeanwhile) {
    test::UsbMonitor monitor;
    const auto file = dir_ / "chip.img";
    test::writeFile(file, buildImage(ChipType::FT232R, test::sampleIdentity()));
    Chip& first = bus_->plug(ChipType::FT232R, file);
    bus_->unplug(first);

    auto changed = test::sampleIdentity("NEW");
    changed.productId = 0x0002;
    test::writeFile(file, buildImage(ChipType::FT232R, changed));
    Chip& second = bus_->plug(ChipType::FT232R, file);
    EXPECT_NE(&first, &second);
    EXPECT_NE(second.deviceAddress(), first.deviceAddress());
    EXPECT_EQ(second.identity(), changed);

    std::vector<std::string> actions;
    while (actions.size() < 3) {
        const auto event = monitor.next();
        ASSERT_TRUE(event);
        actions.push_back(event->action);
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"add", "remove", "add"}));

    test::Udev udev(udev_new());
    test::UdevDevice device(udev_device_new_from_syspath(udev.get(), second.sysfsPath().c_str()));
    ASSERT_TRUE(device);
    EXPECT_EQ(test::sysattr(device.get(), "serial"), "NEW");
    EXPECT_EQ(test::sysattr(device.get(), "idProduct"), "0002");
}

TEST_F(EmulatorHotplug, PlugRefusesAMissingFileAndAFileAlreadyServed) {
    EXPECT_THROW(bus_->plug(ChipType::FT232R, dir_ / "missing.img"), EmulatorError);
    plugImage(ChipType::FT232R, buildImage(ChipType::FT232R, test::sampleIdentity()));
    EXPECT_THROW(bus_->plug(ChipType::FT232BM, dir_ / "chip.img"), EmulatorError);
    EXPECT_THROW(bus_->plug(ChipType::FT232R, dir_ / "." / "chip.img"), EmulatorError)
        << "the same file by another name";
}

TEST_F(EmulatorHotplug, OnlyOneBusAtATime) {
    EXPECT_THROW(Bus second, EmulatorError);
}

} // namespace
} // namespace rarizoz::emulator

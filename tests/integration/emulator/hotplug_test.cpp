// Chips come and go as on a real bus: with their uevents, their sysfs
// records and /dev nodes.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

class EmulatorHotplug : public test::EmulatedBusTest {};

using Event = test::UsbMonitor::Event;

TEST_F(EmulatorHotplug, PlugAndUnplugSendWhatTheKernelSendsOnceEach) {
    test::UsbMonitor monitor(nullptr);
    const auto image = buildImage(ChipType::FT2232H, test::sampleIdentity());
    Chip& chip = plugImage(ChipType::FT2232H, image);
    const std::string device = chip.sysfsPath();
    const std::string a = device + "/1-1:1.0";
    const std::string b = device + "/1-1:1.1";
    ASSERT_EQ(device, "/sys/devices/usb1/1-1");
    EXPECT_EQ(bus_->find(dir_ / "chip.img"), &chip);
    EXPECT_EQ(monitor.next(4), (std::vector<Event>{{"add", device, "usb_device"},
                                                   {"add", a, "usb_interface"},
                                                   {"add", b, "usb_interface"},
                                                   {"bind", device, "usb_device"}}));

    bus_->unplug(chip);
    EXPECT_EQ(monitor.next(4), (std::vector<Event>{{"remove", a, "usb_interface"},
                                                   {"remove", b, "usb_interface"},
                                                   {"unbind", device, "usb_device"},
                                                   {"remove", device, "usb_device"}}));
    EXPECT_FALSE(chip.present());
    EXPECT_FALSE(std::filesystem::exists(chip.sysfsPath()));
    EXPECT_FALSE(std::filesystem::exists(chip.devicePath()));
    EXPECT_EQ(bus_->find(dir_ / "chip.img"), nullptr);
    // Whatever came after the unplug comes before the next device's arrival.
    bus_->plugForeignDevice(0x0781, 0x5567, 0x0200, "Cruzer Blade", "4C530001");
    EXPECT_EQ(monitor.next(), (Event{"add", device, "usb_device"})) << "the port is free again";

    test::UsbContext usb;
    EXPECT_EQ(usb.find(chip.busNumber(), chip.deviceAddress()), nullptr);

    bus_->unplug(chip); // already gone: nothing happens
    EXPECT_EQ(chip.eeprom(), image) << "a chip that left can still be inspected";
}

TEST_F(EmulatorHotplug, AnInterfaceIsInSysfsAsTheKernelDescribesIt) {
    Chip& chip = plugImage(ChipType::FT232R, buildImage(ChipType::FT232R, test::sampleIdentity()));
    test::Udev udev(udev_new());
    test::UdevDevice interface(
        udev_device_new_from_syspath(udev.get(), (chip.sysfsPath() + "/1-1:1.0").c_str()));
    ASSERT_TRUE(interface);
    EXPECT_STREQ(udev_device_get_devtype(interface.get()), "usb_interface");
    EXPECT_EQ(test::sysattr(interface.get(), "bInterfaceNumber"), "00");
    EXPECT_EQ(test::sysattr(interface.get(), "bInterfaceClass"), "ff");
    EXPECT_EQ(test::sysattr(interface.get(), "bNumEndpoints"), "02");
    EXPECT_EQ(test::property(interface.get(), "MODALIAS"),
              "usb:v1209p0001d0600dc00dsc00dp00icFFiscFFipFFin00");
    EXPECT_EQ(test::sysattr(interface.get(), "interface"), chip.identity().description);
    udev_device* parent = udev_device_get_parent(interface.get());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(std::string(udev_device_get_syspath(parent)), chip.sysfsPath());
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
    for (const Event& event : monitor.next(6)) {
        actions.push_back(event.action);
    }
    EXPECT_EQ(actions,
              (std::vector<std::string>{"add", "bind", "unbind", "remove", "add", "bind"}));

    test::Udev udev(udev_new());
    test::UdevDevice device(udev_device_new_from_syspath(udev.get(), second.sysfsPath().c_str()));
    ASSERT_TRUE(device);
    EXPECT_EQ(test::sysattr(device.get(), "serial"), "NEW");
    EXPECT_EQ(test::sysattr(device.get(), "idProduct"), "0002");
}

// The number of datagrams a unix socket queues, and so a udev monitor under
// the preload: net.unix.max_dgram_qlen.
std::size_t monitorQueueLimit() {
    std::ifstream in("/proc/sys/net/unix/max_dgram_qlen");
    std::size_t limit = 10;
    in >> limit;
    return limit;
}

// A monitor whose owner stopped reading misses uevents once its queue is full,
// as a netlink socket that overflows misses the kernel's; the bus goes on, and
// every other monitor sees them all.
TEST_F(EmulatorHotplug, AMonitorThatStopsReadingMissesUeventsAndTheBusGoesOn) {
    test::Udev udev(udev_new());
    test::UdevMonitor stalled(udev_monitor_new_from_netlink(udev.get(), "udev"));
    ASSERT_EQ(udev_monitor_enable_receiving(stalled.get()), 0);
    test::UsbMonitor reading(nullptr);

    // An FT4232H's plug sends 6 uevents: "add" for the device and its four
    // interfaces, "bind" for the device.
    const std::size_t chips = monitorQueueLimit() / 6 + 1;
    std::vector<Chip*> plugged;
    for (std::size_t i = 0; i < chips; ++i) {
        const auto type = ChipType::FT4232H;
        plugged.push_back(&plugImage(type, buildImage(type, test::sampleIdentity()),
                                     "chip" + std::to_string(i) + ".img"));
    }
    const auto seen = reading.next(6 * chips);
    ASSERT_EQ(seen.size(), 6 * chips) << "a monitor that reads misses nothing";
    EXPECT_TRUE(plugged.back()->present());

    std::vector<std::string> got;
    while (udev_device* event = udev_monitor_receive_device(stalled.get())) {
        got.push_back(udev_device_get_syspath(event));
        udev_device_unref(event);
    }
    ASSERT_FALSE(got.empty());
    ASSERT_LT(got.size(), seen.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], seen[i].syspath) << "the first ones, in order";
    }

    // Once read, it takes uevents again.
    bus_->plugForeignDevice(0x0781, 0x5567, 0x0200, "Cruzer Blade", "4C530001");
    ASSERT_TRUE(reading.next());
    udev_device* again = udev_monitor_receive_device(stalled.get());
    ASSERT_NE(again, nullptr);
    udev_device_unref(again);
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

// The kernel's driver as a libusb client moves it through usbdevfs: detach,
// attach and claims, each shown in sysfs as the kernel shows it.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace rarizoz::emulator {
namespace {

using Events = std::vector<test::UsbMonitor::Event>;

class EmulatorKernelDriver : public test::EmulatedBusTest {
protected:
    // libusb sees the emulated bus only when the bus exists before libusb_init.
    void SetUp() override {
        EmulatedBusTest::SetUp();
        usb_.emplace();
    }
    void TearDown() override {
        usb_.reset();
        EmulatedBusTest::TearDown();
    }

    // A chip at the pair FTDI gives its family, which ftdi_sio takes.
    Chip& plugFtdiPair(ChipType type) {
        return plugImage(type, buildImage(type, test::ftdiPairIdentity(type)));
    }
    Chip& plugMakersPair(ChipType type) {
        return plugImage(type, buildImage(type, test::sampleIdentity()));
    }

    test::UsbHandle open(const Chip& chip) {
        return usb_->open(chip.busNumber(), chip.deviceAddress());
    }

    std::optional<test::UsbContext> usb_;
};

TEST_F(EmulatorKernelDriver, BoundUntilDetachedAndBackAfterAttach) {
    Chip& chip = plugFtdiPair(ChipType::FT232R);
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 1);
    EXPECT_EQ(libusb_claim_interface(handle.get(), 0), LIBUSB_ERROR_BUSY);

    ASSERT_EQ(libusb_detach_kernel_driver(handle.get(), 0), 0);
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 0);
    EXPECT_EQ(libusb_detach_kernel_driver(handle.get(), 0), LIBUSB_ERROR_NOT_FOUND);

    ASSERT_EQ(libusb_claim_interface(handle.get(), 0), 0);
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 0) << "usbfs holds it";
    EXPECT_EQ(libusb_attach_kernel_driver(handle.get(), 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_claim_interface(handle.get(), 1), LIBUSB_ERROR_NOT_FOUND);
    ASSERT_EQ(libusb_release_interface(handle.get(), 0), 0);

    ASSERT_EQ(libusb_attach_kernel_driver(handle.get(), 0), 0);
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 1);
}

TEST_F(EmulatorKernelDriver, DetachAndAttachShowInSysfsWithTheKernelsUevents) {
    Chip& chip = plugFtdiPair(ChipType::FT232R);
    const std::string interface = chip.sysfsPath() + "/1-1:1.0";
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    test::UsbMonitor monitor(nullptr, {"usb-serial", "tty"});

    ASSERT_EQ(libusb_detach_kernel_driver(handle.get(), 0), 0);
    EXPECT_EQ(monitor.next(4), test::driverUnbindEvents(interface, 0));
    EXPECT_EQ(chip.interfaceDriver(0), "");
    EXPECT_EQ(chip.interfaceTty(0), "");
    EXPECT_FALSE(std::filesystem::exists("/dev/ttyUSB0"));
    EXPECT_FALSE(std::filesystem::exists(interface + "/driver"));

    ASSERT_EQ(libusb_attach_kernel_driver(handle.get(), 0), 0);
    EXPECT_EQ(monitor.next(4), test::driverBindEvents(interface, 0));
    EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio");
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
    EXPECT_TRUE(std::filesystem::exists("/dev/ttyUSB0"));
}

// No driver takes a maker's pair: there is nothing to detach, and libusb's
// attach finds no driver, as the kernel's USBDEVFS_CONNECT answers 0.
TEST_F(EmulatorKernelDriver, AttachFindsNoDriverForAMakersPairUntilNewIdAddsIt) {
    Chip& chip = plugMakersPair(ChipType::FT232R);
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 0);
    EXPECT_EQ(libusb_detach_kernel_driver(handle.get(), 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_attach_kernel_driver(handle.get(), 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_EQ(chip.interfaceDriver(0), "");
    ASSERT_EQ(libusb_claim_interface(handle.get(), 0), 0) << "nothing holds it";
    ASSERT_EQ(libusb_release_interface(handle.get(), 0), 0);

    test::writeDriverFile(*bus_, DriverIdFile::NewId, "1209 0001\n");
    EXPECT_TRUE(chip.kernelDriverBound(0)) << "new_id binds an interface nothing holds";
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 1);
    ASSERT_EQ(libusb_detach_kernel_driver(handle.get(), 0), 0);
    EXPECT_EQ(libusb_attach_kernel_driver(handle.get(), 0), 0);
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
}

TEST_F(EmulatorKernelDriver, NewIdLeavesAnInterfaceAClientClaimed) {
    Chip& chip = plugMakersPair(ChipType::FT2232H);
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    ASSERT_EQ(libusb_claim_interface(handle.get(), 1), 0);
    test::writeDriverFile(*bus_, DriverIdFile::NewId, "1209 0001\n");
    EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio");
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
    EXPECT_EQ(chip.interfaceDriver(1), "") << "usbfs holds it";
    EXPECT_FALSE(chip.kernelDriverBound(1));
    ASSERT_EQ(libusb_release_interface(handle.get(), 1), 0);
    EXPECT_EQ(chip.interfaceDriver(1), "") << "a release binds no driver";
}

TEST_F(EmulatorKernelDriver, EachChannelHasItsOwnDriver) {
    Chip& chip = plugFtdiPair(ChipType::FT2232H);
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    ASSERT_EQ(libusb_detach_kernel_driver(handle.get(), 1), 0);
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_FALSE(chip.kernelDriverBound(1));
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
    EXPECT_EQ(chip.interfaceTty(1), "");
    EXPECT_EQ(libusb_claim_interface(handle.get(), 1), 0);
    EXPECT_EQ(libusb_claim_interface(handle.get(), 0), LIBUSB_ERROR_BUSY);
}

TEST_F(EmulatorKernelDriver, AutoDetachClaimsAndGivesTheDriverBack) {
    Chip& chip = plugFtdiPair(ChipType::FT232R);
    auto handle = open(chip);
    ASSERT_TRUE(handle);
    ASSERT_EQ(libusb_set_auto_detach_kernel_driver(handle.get(), 1), 0);
    ASSERT_EQ(libusb_claim_interface(handle.get(), 0), 0);
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_EQ(chip.interfaceDriver(0), "");
    ASSERT_EQ(libusb_reset_device(handle.get()), 0);
    EXPECT_EQ(libusb_kernel_driver_active(handle.get(), 0), 0) << "claimed again after reset";
    ASSERT_EQ(libusb_release_interface(handle.get(), 0), 0);
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_EQ(chip.interfaceDriver(0), "ftdi_sio");
}

TEST_F(EmulatorKernelDriver, ClaimIsExclusiveUntilItsHolderCloses) {
    Chip& chip = plugFtdiPair(ChipType::FT232R);
    auto first = open(chip);
    auto second = open(chip);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(libusb_detach_kernel_driver(first.get(), 0), 0);
    ASSERT_EQ(libusb_claim_interface(first.get(), 0), 0);
    EXPECT_EQ(libusb_claim_interface(second.get(), 0), LIBUSB_ERROR_BUSY);

    first.reset();
    // The close reaches the emulator asynchronously, unlike the kernel's.
    int claimed = LIBUSB_ERROR_BUSY;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (claimed == LIBUSB_ERROR_BUSY && std::chrono::steady_clock::now() < guard) {
        claimed = libusb_claim_interface(second.get(), 0);
        if (claimed == LIBUSB_ERROR_BUSY) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(claimed, 0);
}

} // namespace
} // namespace rarizoz::emulator

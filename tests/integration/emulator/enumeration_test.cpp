// A plugged chip is seen the way the kernel shows a real one: in sysfs and
// udev, and in libusb's device list with its descriptors.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace rarizoz::emulator {
namespace {

using test::property;
using test::sysattr;

constexpr ChipType kAllTypes[] = {ChipType::FT232R,  ChipType::FT232BM, ChipType::FT2232C,
                                  ChipType::FT2232H, ChipType::FT4232H, ChipType::FT232H,
                                  ChipType::FT230X,  ChipType::FT240X};

constexpr std::uint8_t kDeviceQualifier = 0x06; // USB 2.0, 9.4; libusb names it not

bool highSpeed(ChipType type) {
    return type == ChipType::FT2232H || type == ChipType::FT4232H || type == ChipType::FT232H;
}

// The kernel's PRODUCT property: vid/pid/bcdDevice in hex without leading zeros.
std::string productProperty(ChipType type) {
    switch (type) {
    case ChipType::FT232R:
        return "1209/1/600";
    case ChipType::FT232BM:
        return "1209/1/400";
    case ChipType::FT2232C:
        return "1209/1/500";
    case ChipType::FT2232H:
        return "1209/1/700";
    case ChipType::FT4232H:
        return "1209/1/800";
    case ChipType::FT232H:
        return "1209/1/900";
    case ChipType::FT230X:
    case ChipType::FT240X:
        return "1209/1/1000";
    }
    return "";
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

class ChipEnumeration : public test::EmulatedBusTest,
                        public ::testing::WithParamInterface<ChipType> {
protected:
    test::UdevDevice udevDevice(const Chip& chip) {
        return test::UdevDevice(
            udev_device_new_from_syspath(udev_.get(), chip.sysfsPath().c_str()));
    }

    test::Udev udev_{udev_new()};
};

TEST_P(ChipEnumeration, SysfsShowsTheImagesIdentity) {
    const ChipType type = GetParam();
    const auto identity = test::sampleIdentity();
    Chip& chip = plugImage(type, buildImage(type, identity));

    const auto device = udevDevice(chip);
    ASSERT_TRUE(device) << chip.sysfsPath();
    EXPECT_EQ(sysattr(device.get(), "idVendor"), "1209");
    EXPECT_EQ(sysattr(device.get(), "idProduct"), "0001");
    EXPECT_EQ(sysattr(device.get(), "bcdDevice"), hex4(chipBcdDevice(type)));
    EXPECT_EQ(sysattr(device.get(), "manufacturer"), identity.manufacturer);
    EXPECT_EQ(sysattr(device.get(), "product"), identity.description);
    EXPECT_EQ(sysattr(device.get(), "serial"), identity.serial);
    EXPECT_EQ(sysattr(device.get(), "busnum"), std::to_string(chip.busNumber()));
    EXPECT_EQ(sysattr(device.get(), "devnum"), std::to_string(chip.deviceAddress()));
    EXPECT_EQ(sysattr(device.get(), "speed"), highSpeed(type) ? "480" : "12");
    EXPECT_EQ(sysattr(device.get(), "bMaxPacketSize0"), highSpeed(type) ? "64" : "8");
    EXPECT_EQ(sysattr(device.get(), "bNumInterfaces"), " " + std::to_string(chipChannels(type)));
    EXPECT_EQ(sysattr(device.get(), "bConfigurationValue"), "1");

    EXPECT_EQ(property(device.get(), "SUBSYSTEM"), "usb");
    EXPECT_EQ(property(device.get(), "DEVTYPE"), "usb_device");
    EXPECT_EQ(property(device.get(), "PRODUCT"), productProperty(type));
    EXPECT_EQ(property(device.get(), "DEVNAME"), chip.devicePath());
    EXPECT_EQ(udev_device_get_devnode(device.get()), chip.devicePath());
    EXPECT_TRUE(std::filesystem::exists(chip.devicePath()));
    EXPECT_EQ(chip.identity(), identity);
}

TEST_P(ChipEnumeration, BlankEepromGivesTheDefaultsAndNoSerialAttribute) {
    const ChipType type = GetParam();
    Chip& chip = plugImage(type, std::vector<std::uint8_t>(chipImageSize(type), 0xFF));

    const auto defaults = defaultIdentity(type);
    const auto device = udevDevice(chip);
    ASSERT_TRUE(device);
    EXPECT_EQ(sysattr(device.get(), "idVendor"), hex4(defaults.vendorId));
    EXPECT_EQ(sysattr(device.get(), "idProduct"), hex4(defaults.productId));
    EXPECT_EQ(sysattr(device.get(), "manufacturer"), defaults.manufacturer);
    EXPECT_EQ(sysattr(device.get(), "product"), defaults.description);
    EXPECT_FALSE(sysattr(device.get(), "serial").has_value());
    EXPECT_FALSE(std::filesystem::exists(chip.sysfsPath() + "/serial"));
}

TEST_P(ChipEnumeration, LibusbListsItWithVendorSpecificInterfacesAndFtdiEndpoints) {
    const ChipType type = GetParam();
    const auto identity = test::sampleIdentity();
    Chip& chip = plugImage(type, buildImage(type, identity));
    test::UsbContext usb;

    test::UsbDevice device(usb.find(chip.busNumber(), chip.deviceAddress()));
    ASSERT_TRUE(device);
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(device.get(), &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, identity.vendorId);
    EXPECT_EQ(descriptor.idProduct, identity.productId);
    EXPECT_EQ(descriptor.bcdDevice, chipBcdDevice(type));
    EXPECT_EQ(descriptor.bNumConfigurations, 1);
    EXPECT_NE(descriptor.iSerialNumber, 0);

    EXPECT_EQ(descriptor.bcdUSB, 0x0200);
    EXPECT_EQ(descriptor.bMaxPacketSize0, highSpeed(type) ? 64 : 8);
    EXPECT_EQ(libusb_get_device_speed(device.get()),
              highSpeed(type) ? LIBUSB_SPEED_HIGH : LIBUSB_SPEED_FULL);
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(device.get(), &config), 0);
    ASSERT_EQ(config->bNumInterfaces, chipChannels(type));
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(config->interface[i].num_altsetting, 1);
        const auto& interface = config->interface[i].altsetting[0];
        EXPECT_EQ(interface.bInterfaceNumber, i);
        EXPECT_EQ(interface.bInterfaceClass, 0xFF);
        ASSERT_EQ(interface.bNumEndpoints, 2);
        EXPECT_EQ(interface.endpoint[0].bEndpointAddress, 0x81 + 2 * i);
        EXPECT_EQ(interface.endpoint[1].bEndpointAddress, 0x02 + 2 * i);
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(interface.endpoint[e].bmAttributes & 0x03, LIBUSB_TRANSFER_TYPE_BULK);
            EXPECT_EQ(interface.endpoint[e].wMaxPacketSize, highSpeed(type) ? 512 : 64);
        }
    }
    libusb_free_config_descriptor(config);
}

TEST_P(ChipEnumeration, OpenedChipAnswersItsStringDescriptors) {
    const ChipType type = GetParam();
    const auto identity = test::sampleIdentity();
    Chip& chip = plugImage(type, buildImage(type, identity));
    test::UsbContext usb;
    test::UsbDevice device(usb.find(chip.busNumber(), chip.deviceAddress()));
    ASSERT_TRUE(device);
    const test::UsbHandle handle = usb.open(chip.busNumber(), chip.deviceAddress());
    ASSERT_TRUE(handle);

    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(device.get(), &descriptor), 0);
    unsigned char text[256];
    const auto read = [&](std::uint8_t index) {
        const int n = libusb_get_string_descriptor_ascii(handle.get(), index, text, sizeof text);
        return n < 0 ? std::string("error ") + libusb_error_name(n)
                     : std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(n));
    };
    EXPECT_EQ(read(descriptor.iManufacturer), identity.manufacturer);
    EXPECT_EQ(read(descriptor.iProduct), identity.description);
    EXPECT_EQ(read(descriptor.iSerialNumber), identity.serial);
    EXPECT_LT(libusb_get_string_descriptor_ascii(handle.get(), 9, text, sizeof text), 0)
        << "a string the chip lacks stalls";
    // A high-speed chip tells what it would be at full speed; a full-speed one
    // has no such descriptor and stalls.
    const int qualifier =
        libusb_get_descriptor(handle.get(), kDeviceQualifier, 0, text, sizeof text);
    EXPECT_EQ(qualifier, highSpeed(type) ? 10 : LIBUSB_ERROR_PIPE);
}

INSTANTIATE_TEST_SUITE_P(Emulator, ChipEnumeration, ::testing::ValuesIn(kAllTypes),
                         [](const auto& info) { return std::string(chipTypeName(info.param)); });

class EmulatorBus : public test::EmulatedBusTest {};

TEST_F(EmulatorBus, EmptyBusHoldsOnlyTheRootHub) {
    test::UsbContext usb;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(usb.get(), &list);
    ASSERT_EQ(count, 1);
    libusb_device_descriptor descriptor{};
    ASSERT_EQ(libusb_get_device_descriptor(list[0], &descriptor), 0);
    EXPECT_EQ(descriptor.idVendor, 0x1d6b);
    EXPECT_EQ(descriptor.idProduct, 0x0002);
    EXPECT_EQ(descriptor.bDeviceClass, LIBUSB_CLASS_HUB);
    libusb_free_device_list(list, 1);
}

TEST_F(EmulatorBus, ChipsGetDistinctPortsAndAddressesAndAParent) {
    Chip& first =
        plugImage(ChipType::FT232R, buildImage(ChipType::FT232R, test::sampleIdentity()), "a.img");
    Chip& second = plugImage(ChipType::FT2232H,
                             buildImage(ChipType::FT2232H, test::sampleIdentity()), "b.img");
    EXPECT_NE(first.sysfsPath(), second.sysfsPath());
    EXPECT_NE(first.deviceAddress(), second.deviceAddress());
    EXPECT_NE(first.devicePath(), second.devicePath());

    test::UsbContext usb;
    test::UsbDevice device(usb.find(second.busNumber(), second.deviceAddress()));
    ASSERT_TRUE(device);
    libusb_device* parent = libusb_get_parent(device.get());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(libusb_get_device_address(parent), 1);
    EXPECT_GT(libusb_get_port_number(device.get()), 0);
}

TEST_F(EmulatorBus, ExplicitIdentityOverridesTheImagesStrings) {
    ChipIdentity odd = test::sampleIdentity(std::string(40, '7'));
    odd.manufacturer = "Müller\\Söhne ✓";
    odd.description = "Shown by the kernel";
    const auto file = dir_ / "odd.img";
    test::writeFile(file, buildImage(ChipType::FT232R, test::sampleIdentity()));
    Chip& chip = bus_->plugWithIdentity(ChipType::FT232R, file, odd);

    test::Udev udev(udev_new());
    test::UdevDevice device(udev_device_new_from_syspath(udev.get(), chip.sysfsPath().c_str()));
    ASSERT_TRUE(device);
    EXPECT_EQ(sysattr(device.get(), "serial"), odd.serial);
    EXPECT_EQ(sysattr(device.get(), "product"), odd.description);
    EXPECT_EQ(sysattr(device.get(), "manufacturer"), odd.manufacturer);
    EXPECT_EQ(chip.identity(), odd);
    EXPECT_EQ(chip.eeprom(), test::readFile(file)) << "the EEPROM is still the file's";
}

TEST_F(EmulatorBus, AChipTakesOnlyAPartItsTypeCanCarry) {
    const auto file = dir_ / "r.img";
    test::writeFile(file, buildImage(ChipType::FT232R, test::sampleIdentity()));
    EXPECT_THROW(bus_->plug(ChipModel(ChipType::FT232R, EepromPart::C46), file), EmulatorError);
    EXPECT_THROW(bus_->plug(ChipModel(ChipType::FT232H, EepromPart::Internal), file),
                 EmulatorError);
    EXPECT_EQ(bus_->find(file), nullptr);
}

TEST_F(EmulatorBus, ForeignDeviceIsListedWithItsOwnDescriptors) {
    bus_->plugForeignDevice(0x0403, 0x6001, 0x0600, "USB Stick", "F00D");
    test::UsbContext usb;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(usb.get(), &list);
    bool found = false;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        libusb_get_device_descriptor(list[i], &descriptor);
        if (descriptor.idVendor != 0x0403) {
            continue;
        }
        found = true;
        EXPECT_EQ(descriptor.bcdDevice, 0x0600);
        libusb_config_descriptor* config = nullptr;
        ASSERT_EQ(libusb_get_active_config_descriptor(list[i], &config), 0);
        EXPECT_EQ(config->interface[0].altsetting[0].bInterfaceClass, LIBUSB_CLASS_MASS_STORAGE);
        libusb_free_config_descriptor(config);
    }
    libusb_free_device_list(list, 1);
    EXPECT_TRUE(found);

    test::Udev udev(udev_new());
    test::UdevEnumerate enumerate(udev_enumerate_new(udev.get()));
    udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
    udev_enumerate_add_match_sysattr(enumerate.get(), "serial", "F00D");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get());
    ASSERT_NE(entry, nullptr);
    test::UdevDevice device(
        udev_device_new_from_syspath(udev.get(), udev_list_entry_get_name(entry)));
    EXPECT_EQ(sysattr(device.get(), "product"), "USB Stick");
    EXPECT_FALSE(sysattr(device.get(), "manufacturer").has_value());
}

} // namespace
} // namespace rarizoz::emulator

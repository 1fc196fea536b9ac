// The kernel's ftdi_sio on the emulated bus, as sysfs and udev show it: the
// chips it takes at the plug, the pairs written to new_id and remove_id, the
// serial ports of the interfaces it holds, and their uevents in the kernel's
// order.
#include "tests/integration/emulator/test_support.hpp"
#include "tests/integration/emulator/usb_handles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace rarizoz::emulator {

namespace {

using Event = test::UsbMonitor::Event;
using Events = std::vector<Event>;

// Not among the driver's own pairs, so a chip with it stays without driver until the pair is
// written to new_id.
constexpr UsbId kMakersPair{0x1209, 0x0001};
// The driver's own pairs, as Bus::driverIds lists them first.
const std::vector<UsbId> kOwnPairs{
    {0x0403, 0x6001}, {0x0403, 0x6010}, {0x0403, 0x6011}, {0x0403, 0x6014}, {0x0403, 0x6015}};

// Lets a test write its expected uevents in the order they come, joining single events with the
// groups that a driver's bind or unbind sends.
Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Changes only the pair and the serial; the other fields stay those of the sample identity.
ChipIdentity atPair(UsbId id, const std::string& serial = "RZ000001") {
    ChipIdentity identity = test::sampleIdentity(serial);
    identity.vendorId = id.vendorId;
    identity.productId = id.productId;
    return identity;
}

class EmulatorFtdiSio : public test::EmulatedBusTest {
protected:
    // The file name also serves as the serial, so chips plugged under different names differ in
    // both.
    Chip& plugAt(ChipType type, UsbId id, const std::string& name = "chip.img") {
        return plugImage(type, buildImage(type, atPair(id, name)), name);
    }

    // Turns a path as the kernel shows it, starting with a slash, into the place under the bus's
    // root directory where the files really lie.
    std::string inRoot(const std::string& sysfsPath) const {
        return bus_->rootDirectory() + sysfsPath;
    }

    // Every uevent of the devices ftdi_sio makes and moves.
    static test::UsbMonitor everyMonitor() {
        return test::UsbMonitor(nullptr, {"usb-serial", "tty"});
    }

    test::Udev udev_{udev_new()};
};

// What the kernel shows of an interface ftdi_sio holds with port ttyUSBn, and
// of one it does not hold, through the chip's usbdevfs view, through sysfs
// read directly and through libudev. The chip's query comes first: it takes
// the writes to the driver's files made before.
void expectInterface(const Chip& chip, const std::string& root, udev* u, int interface,
                     std::optional<int> tty) {
    SCOPED_TRACE("interface " + std::to_string(interface));
    // Must stay the first check after the trace: the query makes the bus take pending writes to
    // new_id or remove_id, and the sysfs and udev checks below rely on that.
    EXPECT_EQ(chip.kernelDriverBound(interface), tty.has_value());
    const std::string path = test::interfaceSysfsPath(chip, interface);
    const std::filesystem::path driverLink = root + path + "/driver";
    test::UdevDevice device(udev_device_new_from_syspath(u, path.c_str()));
    ASSERT_TRUE(device);
    // The string belongs to the udev device and lives as long as it does. It is null when no
    // driver is bound.
    const char* driver = udev_device_get_driver(device.get());
    if (!tty) {
        // Asks for the link itself, so that one pointing nowhere counts as left behind.
        EXPECT_FALSE(std::filesystem::is_symlink(driverLink));
        EXPECT_EQ(driver, nullptr);
        EXPECT_EQ(chip.interfaceDriver(interface), "");
        EXPECT_EQ(chip.interfaceTty(interface), "");
        return;
    }
    const std::string name = "ttyUSB" + std::to_string(*tty);
    // From the interface's directory the four steps lead up past the chip, its root hub and
    // devices to /sys. The text is compared first, then canonical shows that the link reaches the
    // driver's directory.
    EXPECT_EQ(std::filesystem::read_symlink(driverLink), "../../../../bus/usb/drivers/ftdi_sio");
    EXPECT_EQ(std::filesystem::canonical(driverLink),
              std::filesystem::canonical(root + "/sys/bus/usb/drivers/ftdi_sio"));
    EXPECT_STREQ(driver, "ftdi_sio");
    EXPECT_EQ(test::property(device.get(), "DRIVER"), "ftdi_sio");
    EXPECT_EQ(chip.interfaceDriver(interface), "ftdi_sio");
    EXPECT_EQ(chip.interfaceTty(interface), name);

    const std::string port = path + "/" + name;
    // The port is a device on the usb-serial bus, which has an ftdi_sio driver directory of its
    // own, apart from the one on the usb bus that holds the interface.
    EXPECT_EQ(std::filesystem::canonical(root + port + "/driver"),
              std::filesystem::canonical(root + "/sys/bus/usb-serial/drivers/ftdi_sio"));
    test::UdevDevice portDevice(udev_device_new_from_syspath(u, port.c_str()));
    ASSERT_TRUE(portDevice);
    EXPECT_STREQ(udev_device_get_subsystem(portDevice.get()), "usb-serial");
    EXPECT_STREQ(udev_device_get_driver(portDevice.get()), "ftdi_sio");
    // Counts within the interface, not over the bus: each interface has a single port, so this is
    // 0 even for ttyUSB2.
    EXPECT_EQ(test::sysattr(portDevice.get(), "port_number"), "0");

    test::UdevDevice terminal(udev_device_new_from_subsystem_sysname(u, "tty", name.c_str()));
    ASSERT_TRUE(terminal);
    // Looked up by name alone, the terminal must turn out to lie below this port, at
    // ttyUSBn/tty/ttyUSBn under the interface.
    EXPECT_EQ(std::string(udev_device_get_syspath(terminal.get())), port + "/tty/" + name);
    EXPECT_EQ(udev_device_get_devnode(terminal.get()), "/dev/" + name);
    // 188 is Linux's major number for USB serial ports, and the minor is the number in the name:
    // ttyUSB2 is 188:2.
    EXPECT_EQ(test::property(terminal.get(), "MAJOR"), "188");
    EXPECT_EQ(test::property(terminal.get(), "MINOR"), std::to_string(*tty));
    // libudev lends the parent, which belongs to the terminal, so it is neither wrapped nor
    // released here.
    udev_device* parent = udev_device_get_parent(terminal.get());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(std::string(udev_device_get_syspath(parent)), port);
    struct stat node {};
    // Uses the plain /dev path without the root, so the node is checked as a program calling stat
    // would meet it.
    ASSERT_EQ(::stat(("/dev/" + name).c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
    EXPECT_EQ(major(node.st_rdev), 188u);
    EXPECT_EQ(minor(node.st_rdev), static_cast<unsigned>(*tty));
}

// One chip type at one pair, and whether the driver should take it. The name ends the test's name.
struct PairCase {
    const char* name;
    ChipType type;
    UsbId id;
    bool taken;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// otherwise it would dump the struct's bytes.
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class FtdiSioPairs : public EmulatorFtdiSio, public ::testing::WithParamInterface<PairCase> {};

TEST_P(FtdiSioPairs, TakeAChipAtPlugExactlyWhenTheDriverTakesItsPair) {
    const PairCase& c = GetParam();
    Chip& chip = plugAt(c.type, c.id);
    test::UsbContext usb;
    const test::UsbHandle handle = usb.open(chip.busNumber(), chip.deviceAddress());
    ASSERT_TRUE(handle);
    for (int i = 0; i < chipChannels(c.type); ++i) {
        // The bus starts empty, so interface i gets ttyUSBi: a taken FT4232H has ttyUSB0 to
        // ttyUSB3.
        expectInterface(chip, bus_->rootDirectory(), udev_.get(), i,
                        c.taken ? std::optional<int>(i) : std::nullopt);
        EXPECT_EQ(libusb_kernel_driver_active(handle.get(), i), c.taken ? 1 : 0)
            << "usbdevfs agrees with sysfs";
    }
    EXPECT_EQ(std::filesystem::exists("/dev/ttyUSB0"), c.taken);
}

// FT232R at 0403:6010 is the telling case: the pair alone decides, even when it usually belongs to
// another type. The two types at 1209:0001 show the reverse, as both are taken at their usual
// pairs.
INSTANTIATE_TEST_SUITE_P(
    Emulator, FtdiSioPairs,
    ::testing::Values(PairCase{"FT232RAtFtdisPair", ChipType::FT232R, {0x0403, 0x6001}, true},
                      PairCase{"FT2232HAtFtdisPair", ChipType::FT2232H, {0x0403, 0x6010}, true},
                      PairCase{"FT4232HAtFtdisPair", ChipType::FT4232H, {0x0403, 0x6011}, true},
                      PairCase{"FT232HAtFtdisPair", ChipType::FT232H, {0x0403, 0x6014}, true},
                      PairCase{"FT230XAtFtdisPair", ChipType::FT230X, {0x0403, 0x6015}, true},
                      PairCase{
                          "FT232RAtAnotherFamilysPair", ChipType::FT232R, {0x0403, 0x6010}, true},
                      PairCase{"FT232RAtAMakersPair", ChipType::FT232R, kMakersPair, false},
                      PairCase{"FT2232HAtAMakersPair", ChipType::FT2232H, kMakersPair, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorFtdiSio, PlugBindsEachInterfaceRightAfterItsAddAndBeforeTheDevicesBind) {
    // The monitor has to listen before the plug, because uevents sent earlier never reach it.
    auto monitor = everyMonitor();
    Chip& chip = plugAt(ChipType::FT2232H, {0x0403, 0x6010});
    const std::string device = chip.sysfsPath();
    // Linux names an interface bus-port:configuration.interface, so 1-1:1.0 is interface 0 of
    // configuration 1 on bus 1, port 1.
    const std::string a = device + "/1-1:1.0";
    const std::string b = device + "/1-1:1.1";
    // A bind sends four events, so twelve are expected: the device's add, then for each interface
    // its add and four for the driver, and the device's bind last.
    const Events expected = Events{{"add", device, "usb_device"}, {"add", a, "usb_interface"}} +
                            test::driverBindEvents(a, 0) + Events{{"add", b, "usb_interface"}} +
                            test::driverBindEvents(b, 1) + Events{{"bind", device, "usb_device"}};
    EXPECT_EQ(monitor.next(expected.size()), expected);
}

TEST_F(EmulatorFtdiSio, AMakersPairIsPluggedWithoutDriver) {
    auto monitor = everyMonitor();
    Chip& chip = plugAt(ChipType::FT232R, kMakersPair);
    EXPECT_EQ(monitor.next(3), (Events{{"add", chip.sysfsPath(), "usb_device"},
                                       {"add", chip.sysfsPath() + "/1-1:1.0", "usb_interface"},
                                       {"bind", chip.sysfsPath(), "usb_device"}}));
    // Serves as a marker: uevents arrive in order, so a late driver event would come out before
    // this device's add. That proves the absence without waiting for a timeout.
    bus_->plugForeignDevice(0x0781, 0x5567, 0x0200, "Cruzer Blade", "4C530001");
    const auto next = monitor.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->action, "add") << "no driver event came in between";
}

TEST_F(EmulatorFtdiSio, NewIdBindsThePresentChipAndOnePluggedLater) {
    Chip& first = plugAt(ChipType::FT232R, kMakersPair, "first.img");
    // Made after the first plug, so the chip's own add and bind events don't mix with those that
    // the write causes.
    auto monitor = everyMonitor();
    test::writeDriverFile(*bus_, DriverIdFile::NewId, "1209 0001\n");

    // The write is logged as a line without its newline.
    EXPECT_EQ(bus_->driverIdWrites(),
              (std::vector<DriverIdWrite>{{DriverIdFile::NewId, "1209 0001"}}));
    // Learned pairs follow the driver's own. The lambda builds the list in a copy, since kOwnPairs
    // is const.
    EXPECT_EQ(bus_->driverIds(), [] {
        auto ids = kOwnPairs;
        ids.push_back(kMakersPair);
        return ids;
    }());
    EXPECT_TRUE(std::filesystem::is_empty(inRoot("/sys/bus/usb-serial/drivers/ftdi_sio/new_id")))
        << "the file takes the next write as a sysfs file does";
    expectInterface(first, bus_->rootDirectory(), udev_.get(), 0, 0);
    // Only the driver's four events come: the chip was already plugged, so neither the device nor
    // the interface is added again.
    EXPECT_EQ(monitor.next(4), test::driverBindEvents(first.sysfsPath() + "/1-1:1.0", 0));

    Chip& second = plugAt(ChipType::FT2232H, kMakersPair, "second.img");
    // The first chip still holds ttyUSB0, so the two interfaces get 1 and 2.
    expectInterface(second, bus_->rootDirectory(), udev_.get(), 0, 1);
    expectInterface(second, bus_->rootDirectory(), udev_.get(), 1, 2);
}

TEST_F(EmulatorFtdiSio, EachPortTakesTheLowestTtyNumberFree) {
    Chip& a = plugAt(ChipType::FT232R, {0x0403, 0x6001}, "a.img");
    Chip& b = plugAt(ChipType::FT232R, {0x0403, 0x6001}, "b.img");
    EXPECT_EQ(a.interfaceTty(0), "ttyUSB0");
    EXPECT_EQ(b.interfaceTty(0), "ttyUSB1");
    // Frees 0 while b keeps 1, which leaves a gap below a number in use.
    bus_->unplug(a);
    Chip& c = plugAt(ChipType::FT2232H, {0x0403, 0x6010}, "c.img");
    EXPECT_EQ(c.interfaceTty(0), "ttyUSB0");
    // The chip's first interface fills the gap at 0 and the second has to skip b's 1, so one
    // chip's ports need not be numbered in a row.
    EXPECT_EQ(c.interfaceTty(1), "ttyUSB2");
    expectInterface(c, bus_->rootDirectory(), udev_.get(), 0, 0);
    expectInterface(b, bus_->rootDirectory(), udev_.get(), 0, 1);
}

TEST_F(EmulatorFtdiSio, UnplugOfABoundChipLetsGoOfEachInterfaceAndLeavesNoTty) {
    Chip& chip = plugAt(ChipType::FT2232H, {0x0403, 0x6010});
    auto monitor = everyMonitor();
    // The paths are copied before the unplug. The chip itself is still queried after it, so its
    // object must outlive its place on the bus.
    const std::string device = chip.sysfsPath();
    const std::string a = device + "/1-1:1.0";
    const std::string b = device + "/1-1:1.1";
    bus_->unplug(chip);
    // Runs interface by interface: the driver lets go, then the interface is removed. The device's
    // unbind and remove come only after both interfaces have gone.
    const Events expected =
        test::driverUnbindEvents(a, 0) + Events{{"remove", a, "usb_interface"}} +
        test::driverUnbindEvents(b, 1) + Events{{"remove", b, "usb_interface"}} +
        Events{{"unbind", device, "usb_device"}, {"remove", device, "usb_device"}};
    EXPECT_EQ(monitor.next(expected.size()), expected);
    EXPECT_EQ(chip.interfaceDriver(0), "");
    EXPECT_EQ(chip.interfaceTty(1), "");
    for (const char* gone :
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/.node/ttyUSB0", "/sys/class/tty/ttyUSB0",
          "/sys/bus/usb-serial/devices/ttyUSB1", "/sys/dev/char/188:0", "/sys/dev/char/188:1"}) {
        // symlink_status doesn't follow links, so a link whose target has vanished still counts as
        // present. A plain exists on the path would miss it.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(inRoot(gone))))
            << gone;
    }
    // The same names are made again.
    Chip& again = plugAt(ChipType::FT2232H, {0x0403, 0x6010});
    expectInterface(again, bus_->rootDirectory(), udev_.get(), 0, 0);
    expectInterface(again, bus_->rootDirectory(), udev_.get(), 1, 1);
}

// Runs the same test for both files that can take a pair back, the usb-serial driver's and the usb
// driver's.
class FtdiSioRemoveId : public EmulatorFtdiSio,
                        public ::testing::WithParamInterface<DriverIdFile> {};

TEST_P(FtdiSioRemoveId, LeavesABoundChipBoundAndAChipPluggedLaterWithout) {
    // The pair must be learned before the plug, so that the chip is bound when it arrives and
    // there is a binding for the removal to leave alone.
    test::writeDriverFile(*bus_, DriverIdFile::NewId, "1209 0001\n");
    Chip& bound = plugAt(ChipType::FT232R, kMakersPair, "bound.img");
    ASSERT_EQ(bound.interfaceTty(0), "ttyUSB0");

    test::writeDriverFile(*bus_, GetParam(), "1209 0001\n");
    EXPECT_EQ(bus_->driverIdWrites(),
              (std::vector<DriverIdWrite>{{DriverIdFile::NewId, "1209 0001"},
                                          {GetParam(), "1209 0001"}}));
    EXPECT_EQ(bus_->driverIds(), kOwnPairs);
    // The list decides only about later binds: this chip keeps ttyUSB0 although its pair is gone
    // from it.
    expectInterface(bound, bus_->rootDirectory(), udev_.get(), 0, 0);
    Chip& later = plugAt(ChipType::FT232R, kMakersPair, "later.img");
    expectInterface(later, bus_->rootDirectory(), udev_.get(), 0, std::nullopt);

    // The driver's own pairs stay whatever remove_id names.
    test::writeDriverFile(*bus_, GetParam(), "0403 6001\n");
    EXPECT_EQ(bus_->driverIds(), kOwnPairs);
    Chip& ftdi = plugAt(ChipType::FT232R, {0x0403, 0x6001}, "ftdi.img");
    // It gets 1, because the first chip still holds 0 and the second was never bound.
    EXPECT_EQ(ftdi.interfaceTty(0), "ttyUSB1");
}

INSTANTIATE_TEST_SUITE_P(Emulator, FtdiSioRemoveId,
                         ::testing::Values(DriverIdFile::RemoveId, DriverIdFile::UsbRemoveId),
                         [](const auto& info) {
                             return info.param == DriverIdFile::RemoveId ? "UsbSerial" : "Usb";
                         });

TEST_F(EmulatorFtdiSio, ALineThatIsNoPairIsLoggedAndChangesNothing) {
    Chip& chip = plugAt(ChipType::FT232R, kMakersPair);
    const auto before = bus_->driverIds();
    // The first line has one field, the second isn't hex, and 12345 needs more than 16 bits. The
    // last has no newline and is logged all the same, so one write gives three entries.
    test::writeDriverFile(*bus_, DriverIdFile::NewId, "1209\nhello world\n12345 0001");
    EXPECT_EQ(bus_->driverIdWrites(),
              (std::vector<DriverIdWrite>{{DriverIdFile::NewId, "1209"},
                                          {DriverIdFile::NewId, "hello world"},
                                          {DriverIdFile::NewId, "12345 0001"}}));
    EXPECT_EQ(bus_->driverIds(), before);
    expectInterface(chip, bus_->rootDirectory(), udev_.get(), 0, std::nullopt);

    // A pair with the kernel's further fields is taken.
    test::writeDriverFile(*bus_, DriverIdFile::NewId, "0x1209 0x0001 ff\n");
    // Shows that the 0x prefix and a third field do no harm, and that the bad lines before didn't
    // keep the driver from taking a good one.
    expectInterface(chip, bus_->rootDirectory(), udev_.get(), 0, 0);
}

// A program under the preload writes the driver's file as /sys/...; a writer
// that does not wait for the bus is bound all the same, by the bus's thread.
TEST_F(EmulatorFtdiSio, AWriteThroughThePreloadIsTakenByTheBusItself) {
    Chip& chip = plugAt(ChipType::FT232R, kMakersPair);
    auto monitor = everyMonitor();
    {
        // The inner block closes the stream at its end, which flushes the line to the file before
        // the test waits for events.
        std::ofstream out("/sys/bus/usb-serial/drivers/ftdi_sio/new_id");
        out << "1209 0001\n";
    }
    // Must come before any question to the chip or bus, since such a query would take the write
    // itself and hide whether the bus's own thread did.
    EXPECT_EQ(monitor.next(4), test::driverBindEvents(chip.sysfsPath() + "/1-1:1.0", 0))
        << "without any query of the bus";
    EXPECT_EQ(chip.interfaceTty(0), "ttyUSB0");
}

} // namespace
} // namespace rarizoz::emulator

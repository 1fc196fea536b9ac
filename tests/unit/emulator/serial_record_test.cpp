// The sysfs records of the serial port ftdi_sio makes of an interface it
// holds, and the links and properties that name its driver.
#include "tools/emulator/driver_ids.hpp"
#include "tools/emulator/serial_record.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rarizoz::emulator {
namespace {

struct PortCase {
    const char* name;
    std::string interface;
    int number;
    std::string port;
    std::string tty;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialPortRecords : public testing::TestWithParam<PortCase> {};

TEST_P(SerialPortRecords, AreThePortAndItsTtyUnderTheInterface) {
    const PortCase& c = GetParam();
    EXPECT_EQ(serialPortRecord(c.interface, c.number), c.port);
    EXPECT_EQ(serialTtyRecord(c.interface, c.number), c.tty);
    EXPECT_EQ("P: " + serialPortPath(c.interface, c.number) + "\n",
              c.port.substr(0, c.port.find('\n') + 1));
    EXPECT_EQ("P: " + serialTtyPath(c.interface, c.number) + "\n",
              c.tty.substr(0, c.tty.find('\n') + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SerialPortRecords,
    testing::Values(PortCase{"FirstPort", "/devices/usb1/1-1/1-1:1.0", 0,
                             "P: /devices/usb1/1-1/1-1:1.0/ttyUSB0\n"
                             "E: SUBSYSTEM=usb-serial\n"
                             "A: port_number=0\\n\n",
                             "P: /devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0\n"
                             "E: SUBSYSTEM=tty\n"
                             "E: DEVNAME=/dev/ttyUSB0\n"
                             "E: MAJOR=188\n"
                             "E: MINOR=0\n"
                             "A: dev=188:0\\n\n"},
                    PortCase{"SecondChannelsTwelfthPort", "/devices/usb1/1-3/1-3:1.1", 12,
                             "P: /devices/usb1/1-3/1-3:1.1/ttyUSB12\n"
                             "E: SUBSYSTEM=usb-serial\n"
                             "A: port_number=0\\n\n",
                             "P: /devices/usb1/1-3/1-3:1.1/ttyUSB12/tty/ttyUSB12\n"
                             "E: SUBSYSTEM=tty\n"
                             "E: DEVNAME=/dev/ttyUSB12\n"
                             "E: MAJOR=188\n"
                             "E: MINOR=12\n"
                             "A: dev=188:12\\n\n"}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct LinkCase {
    const char* name;
    std::string device;
    std::string_view folder;
    std::string target;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverLink : public testing::TestWithParam<LinkCase> {};

TEST_P(DriverLink, LeadsFromTheDeviceToTheDriverWithinSysfs) {
    EXPECT_EQ(driverLinkTarget(GetParam().device, GetParam().folder), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Links, DriverLink,
    testing::Values(LinkCase{"Interface", "/devices/usb1/1-1/1-1:1.0", kUsbDriverFolder,
                             "../../../../bus/usb/drivers/ftdi_sio"},
                    LinkCase{"Port", "/devices/usb1/1-1/1-1:1.0/ttyUSB0", kSerialDriverFolder,
                             "../../../../../bus/usb-serial/drivers/ftdi_sio"},
                    LinkCase{"BehindAHub", "/devices/usb1/1-1/1-1.4/1-1.4:1.0", kUsbDriverFolder,
                             "../../../../../bus/usb/drivers/ftdi_sio"}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

struct UeventCase {
    const char* name;
    std::string uevent;
    std::string_view driver;
    std::string result;
};

void PrintTo(const UeventCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverProperty : public testing::TestWithParam<UeventCase> {};

TEST_P(DriverProperty, IsSetOrTakenOutAndTheRestKept) {
    EXPECT_EQ(withDriverProperty(GetParam().uevent, GetParam().driver), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Uevents, DriverProperty,
    testing::Values(UeventCase{"Bound", "DEVTYPE=usb_interface\nPRODUCT=403/6001/600\n", "ftdi_sio",
                               "DEVTYPE=usb_interface\nPRODUCT=403/6001/600\nDRIVER=ftdi_sio\n"},
                    UeventCase{"BoundAgain", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\nTYPE=0/0/0\n",
                               "ftdi_sio", "DEVTYPE=usb_interface\nTYPE=0/0/0\nDRIVER=ftdi_sio\n"},
                    UeventCase{"Unbound", "DEVTYPE=usb_interface\nDRIVER=ftdi_sio\nTYPE=0/0/0\n",
                               "", "DEVTYPE=usb_interface\nTYPE=0/0/0\n"},
                    UeventCase{"UnboundWithoutDriver", "DEVTYPE=usb_interface\n", "",
                               "DEVTYPE=usb_interface\n"},
                    UeventCase{"EmptyFile", "", "ftdi_sio", "DRIVER=ftdi_sio\n"},
                    UeventCase{"NoLastLineEnd", "MAJOR=188", "ftdi_sio",
                               "MAJOR=188\nDRIVER=ftdi_sio\n"},
                    UeventCase{"DriversOfOtherNamesStay", "DRIVERS=x\n", "", "DRIVERS=x\n"}),
    [](const testing::TestParamInfo<UeventCase>& info) { return std::string(info.param.name); });

TEST(TtyName, IsTtyUsbAndItsNumber) {
    EXPECT_EQ(ttyName(0), "ttyUSB0");
    EXPECT_EQ(ttyName(17), "ttyUSB17");
}

} // namespace
} // namespace rarizoz::emulator

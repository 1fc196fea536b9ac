#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

using D2xxOpen = D2xxTest;

// Both chips at FTDI's pair, so that ftdi_sio holds each: the one opened lets
// go of it, the other keeps it.
TEST_F(D2xxOpen, UniqueSerialOpensThatChip) {
    Chip& other = plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "One", "MK000001"));
    Chip& wanted = plugChip(ChipType::FT232BM, identity(0x0403, 0x6001, "Two", "MK000002"));
    FT_HANDLE handle = openBySerial("MK000002");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(wanted.kernelDriverBound(0));
    EXPECT_TRUE(other.kernelDriverBound(0));
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_F(D2xxOpen, MissingSerial) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(0x5A5A);
    EXPECT_EQ(tryOpen("MK000009", handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(tryOpen("MK00000", handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(tryOpen("", handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(handle, reinterpret_cast<FT_HANDLE>(0x5A5A)) << "handle left as it was";
}

// Clones share serials: neither chip may be opened in place of the other, and
// ftdi_sio keeps both.
TEST_F(D2xxOpen, DuplicateSerialOpensNone) {
    Chip& first = plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "Clone", "CLONE001"));
    Chip& second = plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "Clone", "CLONE001"));
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(tryOpen("CLONE001", handle), FT_STATUS{FT_INVALID_ARGS});
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(first.transferCount(), 0u);
    EXPECT_EQ(second.transferCount(), 0u);
    EXPECT_TRUE(first.kernelDriverBound(0));
    EXPECT_TRUE(second.kernelDriverBound(0));
}

struct DriverCase {
    const char* name;
    std::uint16_t vendorId;
    std::uint16_t productId;
    bool driverAtRest; // ftdi_sio takes the pair
};

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxOpenDriver : public D2xxTest, public ::testing::WithParamInterface<DriverCase> {};

// The kernel's driver lets go of the chip while it is open and takes it again
// at the close, where it held it before; a chip it does not take stays without.
TEST_P(D2xxOpenDriver, DetachedWhileOpenAndAsBeforeAfterTheClose) {
    const DriverCase& c = GetParam();
    Chip& chip = plugChip(ChipType::FT232R, identity(c.vendorId, c.productId, "One", "MK000001"));
    ASSERT_EQ(chip.kernelDriverBound(0), c.driverAtRest);
    EXPECT_EQ(chip.interfaceTty(0), c.driverAtRest ? "ttyUSB0" : "");
    FT_HANDLE handle = openBySerial("MK000001");
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_EQ(chip.interfaceDriver(0), "");
    PreparedRecord record;
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    ASSERT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_EQ(chip.kernelDriverBound(0), c.driverAtRest);
    EXPECT_EQ(chip.interfaceDriver(0), c.driverAtRest ? "ftdi_sio" : "");
    EXPECT_EQ(chip.interfaceTty(0), c.driverAtRest ? "ttyUSB0" : "");
}

INSTANTIATE_TEST_SUITE_P(Pairs, D2xxOpenDriver,
                         ::testing::Values(DriverCase{"FtdisPair", 0x0403, 0x6001, true},
                                           DriverCase{"AMakersPair", 0x1209, 0x0001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(D2xxOpen, ChannelLetterPicksTheInterface) {
    Chip& chip = plugChip(ChipType::FT2232H, identity(0x0403, 0x6010, "Dual", "FT000003"));
    FT_HANDLE b = openBySerial("FT000003B");
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_FALSE(chip.kernelDriverBound(1));
    FT_HANDLE a = openBySerial("FT000003A");
    EXPECT_FALSE(chip.kernelDriverBound(0));
    EXPECT_NE(a, b);
    ASSERT_EQ(FT_Close(b), FT_STATUS{FT_OK});
    EXPECT_TRUE(chip.kernelDriverBound(1));
    EXPECT_FALSE(chip.kernelDriverBound(0));
    ASSERT_EQ(FT_Close(a), FT_STATUS{FT_OK});
    EXPECT_TRUE(chip.kernelDriverBound(0));

    FT_HANDLE handle = nullptr;
    EXPECT_EQ(tryOpen("FT000003", handle), FT_STATUS{FT_DEVICE_NOT_FOUND})
        << "a two-channel chip is opened by channel";
}

// A chip another program (or handle) holds is busy: not opened, and the
// holder is not disturbed.
TEST_F(D2xxOpen, BusyChipIsNotOpened) {
    Chip& chip = plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "One", "MK000001"));
    FT_HANDLE holder = openBySerial("MK000001");
    FT_HANDLE second = nullptr;
    EXPECT_EQ(tryOpen("MK000001", second), FT_STATUS{FT_DEVICE_NOT_OPENED});
    EXPECT_EQ(second, nullptr);
    PreparedRecord record;
    EXPECT_EQ(FT_EE_Read(holder, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.serialNumber(), "MK000001");
    ASSERT_EQ(FT_Close(holder), FT_STATUS{FT_OK});
    EXPECT_TRUE(chip.kernelDriverBound(0));
    FT_HANDLE again = openBySerial("MK000001");
    EXPECT_EQ(FT_Close(again), FT_STATUS{FT_OK});
}

// What the 16-byte listing buffer showed of a long serial opens the chip.
TEST_F(D2xxOpen, LongSerialOpensAsListed) {
    const Bytes image =
        emulator::buildImage(ChipType::FT232R, identity(0x1209, 0x0001, "Long", "LONG0001"));
    plugImage(ChipType::FT232R, image, identity(0x1209, 0x0001, "Long", "LONGSERIAL-0123456789"));
    ASSERT_EQ(deviceCount(), 1u);
    const std::optional<std::string> shown = listedSerial(0);
    ASSERT_EQ(shown, "LONGSERIAL-0123");
    FT_HANDLE handle = openBySerial(*shown);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    handle = openBySerial("LONGSERIAL-0123456789");
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_F(D2xxOpen, OtherWaysOfOpeningAreRefused) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    char serial[] = "MK000001";
    char description[] = "One";
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(description, FT_OPEN_BY_DESCRIPTION, &handle), FT_STATUS{FT_NOT_SUPPORTED});
    EXPECT_EQ(FT_OpenEx(serial, 0, &handle), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER | FT_LIST_BY_INDEX, &handle),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &handle),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, nullptr),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(handle, nullptr);
}

// A chip's own serial is matched exactly: no prefix, no case folding, and a
// foreign device with the same serial does not count.
TEST_F(D2xxOpen, ForeignDeviceWithSameSerialIsNoDuplicate) {
    bus().plugForeignDevice(0x0781, 0x5567, 0x0600, "Stick", "MK000001");
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    FT_HANDLE handle = openBySerial("MK000001");
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_EQ(tryOpen("mk000001", handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
}

} // namespace
} // namespace rarizoz::d2xx::test

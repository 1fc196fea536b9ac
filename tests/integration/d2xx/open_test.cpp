#include "tests/integration/d2xx/d2xx_fixture.hpp"

namespace rarizoz::d2xx::test {
namespace {

using D2xxOpen = D2xxTest;

TEST_F(D2xxOpen, UniqueSerialOpensThatChip) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    Chip& wanted = plugChip(ChipType::FT232BM, identity(0x1209, 0x0002, "Two", "MK000002"));
    FT_HANDLE handle = openBySerial("MK000002");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(wanted.kernelDriverBound(0));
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

// Clones share serials: neither chip may be opened in place of the other.
TEST_F(D2xxOpen, DuplicateSerialOpensNone) {
    Chip& first = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "CLONE001"));
    Chip& second = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "CLONE001"));
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(tryOpen("CLONE001", handle), FT_STATUS{FT_INVALID_ARGS});
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(first.transferCount(), 0u);
    EXPECT_EQ(second.transferCount(), 0u);
    EXPECT_TRUE(first.kernelDriverBound(0));
    EXPECT_TRUE(second.kernelDriverBound(0));
}

TEST_F(D2xxOpen, KernelDriverDetachedWhileOpen) {
    Chip& chip = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    ASSERT_TRUE(chip.kernelDriverBound(0));
    FT_HANDLE handle = openBySerial("MK000001");
    EXPECT_FALSE(chip.kernelDriverBound(0));
    ASSERT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_TRUE(chip.kernelDriverBound(0));
}

TEST_F(D2xxOpen, ChannelLetterPicksTheInterface) {
    Chip& chip = plugChip(ChipType::FT2232H, identity(0x1209, 0x0003, "Dual", "FT000003"));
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
    Chip& chip = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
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

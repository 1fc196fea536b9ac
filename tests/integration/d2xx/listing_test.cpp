#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include <cstring>

namespace rarizoz::d2xx::test {
namespace {

using D2xxListing = D2xxTest;

TEST_F(D2xxListing, NoChipListsNothing) {
    EXPECT_EQ(deviceCount(), 0u) << "the root hub is no FTDI chip";
    EXPECT_EQ(listedSerial(0), std::nullopt);
}

TEST_F(D2xxListing, ChipWithMakersOwnPair) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Widget UART", "MK000001"));
    ASSERT_EQ(deviceCount(), 1u);
    EXPECT_EQ(listedSerial(0), "MK000001");
    EXPECT_EQ(listedDescription(0), "Widget UART");
}

TEST_F(D2xxListing, EachTypeAndBothChannelsInBusOrder) {
    plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "FT232R USB UART", "AR000001"));
    plugChip(ChipType::FT232BM, identity(0x1209, 0x0002, "USB <-> Serial", "BM000002"));
    plugChip(ChipType::FT2232H, identity(0x1209, 0x0003, "Dual RS232-HS", "FT000003"));
    ASSERT_EQ(deviceCount(), 4u);
    EXPECT_EQ(listedSerial(0), "AR000001");
    EXPECT_EQ(listedSerial(1), "BM000002");
    EXPECT_EQ(listedSerial(2), "FT000003A");
    EXPECT_EQ(listedSerial(3), "FT000003B");
    EXPECT_EQ(listedDescription(0), "FT232R USB UART");
    EXPECT_EQ(listedDescription(1), "USB <-> Serial");
    EXPECT_EQ(listedDescription(2), "Dual RS232-HS A");
    EXPECT_EQ(listedDescription(3), "Dual RS232-HS B");
}

TEST_F(D2xxListing, LongStringsAreCutToTheBuffer) {
    const Bytes image =
        emulator::buildImage(ChipType::FT232R, identity(0x1209, 0x0001, "Short", "SHORT001"));
    const std::string longSerial = "SERIAL-0123456789-ABCDEF"; // 24 characters
    const std::string longDescription(70, 'd');
    plugImage(ChipType::FT232R, image, identity(0x1209, 0x0001, longDescription, longSerial));
    ASSERT_EQ(deviceCount(), 1u);

    // A larger buffer shows that nothing beyond the 16 (64) bytes is written.
    char serial[32];
    std::memset(serial, 'x', sizeof serial);
    ASSERT_EQ(FT_ListDevices(nullptr, serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_STATUS{FT_OK});
    EXPECT_EQ(std::string(serial), longSerial.substr(0, 15));
    EXPECT_EQ(serial[16], 'x');

    char description[80];
    std::memset(description, 'x', sizeof description);
    ASSERT_EQ(FT_ListDevices(nullptr, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_STATUS{FT_OK});
    EXPECT_EQ(std::string(description), longDescription.substr(0, 63));
    EXPECT_EQ(description[64], 'x');
}

TEST_F(D2xxListing, BlanksInAStringAreKept) {
    const Bytes image =
        emulator::buildImage(ChipType::FT232R, identity(0x1209, 0x0001, " Widget ", " MK 01 "));
    plugImage(ChipType::FT232R, image, identity(0x1209, 0x0001, " Widget ", " MK 01 "));
    ASSERT_EQ(deviceCount(), 1u);
    EXPECT_EQ(listedSerial(0), " MK 01 ");
    EXPECT_EQ(listedDescription(0), " Widget ");
}

TEST_F(D2xxListing, ForeignDeviceIsNotListed) {
    bus().plugForeignDevice(0x0781, 0x5567, 0x0600, "Cruzer Blade", "4C530001");
    EXPECT_EQ(deviceCount(), 0u);
    plugChip(ChipType::FT232BM, identity(0x0403, 0x6001, "USB <-> Serial", "BM000001"));
    ASSERT_EQ(deviceCount(), 1u);
    EXPECT_EQ(listedSerial(0), "BM000001");
}

TEST_F(D2xxListing, IndexPastTheSnapshot) {
    plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "FT232R USB UART", "AR000001"));
    ASSERT_EQ(deviceCount(), 1u);
    char buffer[16] = "untouched";
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(1), buffer,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(~std::uintptr_t{0}), buffer,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_STATUS{FT_DEVICE_NOT_FOUND});
}

// The by-index forms answer from the last count, so that index k stays the
// row the caller counted.
TEST_F(D2xxListing, ByIndexAnswersFromTheLastCount) {
    plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "First", "AR000001"));
    ASSERT_EQ(deviceCount(), 1u);
    Chip& second = plugChip(ChipType::FT232R, identity(0x0403, 0x6001, "Second", "AR000002"));
    EXPECT_EQ(listedSerial(1), std::nullopt);
    ASSERT_EQ(deviceCount(), 2u);
    EXPECT_EQ(listedSerial(1), "AR000002");
    bus().unplug(second);
    EXPECT_EQ(listedSerial(1), "AR000002") << "until the next count";
    EXPECT_EQ(deviceCount(), 1u);
}

TEST_F(D2xxListing, MisusedArguments) {
    DWORD count = 7;
    char buffer[64] = {};
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_ListDevices(nullptr, nullptr, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_ListDevices(nullptr, buffer,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY | FT_LIST_BY_INDEX),
              FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_ListDevices(&count, nullptr, 0), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(count, 7u);
}

// Listing reads what the kernel already knows: it sends the chip nothing, and
// the kernel's driver keeps the chip it holds.
TEST_F(D2xxListing, TalksToNoChip) {
    Chip& chip = plugChip(ChipType::FT2232H, identity(0x0403, 0x6010, "Dual", "FT000003"));
    ASSERT_EQ(deviceCount(), 2u);
    ASSERT_TRUE(listedSerial(1).has_value());
    ASSERT_TRUE(listedDescription(0).has_value());
    EXPECT_EQ(chip.transferCount(), 0u);
    EXPECT_TRUE(chip.kernelDriverBound(0));
    EXPECT_TRUE(chip.kernelDriverBound(1));
}

} // namespace
} // namespace rarizoz::d2xx::test

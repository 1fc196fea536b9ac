#include "tests/integration/d2xx/d2xx_fixture.hpp"

namespace rarizoz::d2xx::test {
namespace {

using D2xxHandles = D2xxTest;

// Every call that takes a handle, with a valid record where one is needed.
std::vector<FT_STATUS> callAll(FT_HANDLE handle) {
    PreparedRecord record;
    return {FT_ResetDevice(handle), FT_EE_Read(handle, record.get()),
            FT_EE_Program(handle, record.get()), FT_Close(handle)};
}

const std::vector<FT_STATUS> kAllInvalid(4, FT_INVALID_HANDLE);

TEST_F(D2xxHandles, NullHandle) {
    EXPECT_EQ(callAll(nullptr), kAllInvalid);
}

TEST_F(D2xxHandles, GarbageHandles) {
    int local = 0;
    EXPECT_EQ(callAll(&local), kAllInvalid);
    EXPECT_EQ(callAll(reinterpret_cast<FT_HANDLE>(std::uintptr_t{1})), kAllInvalid);
    EXPECT_EQ(callAll(reinterpret_cast<FT_HANDLE>(~std::uintptr_t{0})), kAllInvalid);
}

TEST_F(D2xxHandles, ClosedHandle) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Widget", "HD000001"));
    FT_HANDLE handle = openBySerial("HD000001");
    ASSERT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_EQ(callAll(handle), kAllInvalid);

    // A later open gets a new handle; the old one stays closed.
    FT_HANDLE again = openBySerial("HD000001");
    EXPECT_NE(again, handle);
    EXPECT_EQ(FT_ResetDevice(handle), FT_STATUS{FT_INVALID_HANDLE});
    EXPECT_EQ(FT_ResetDevice(again), FT_STATUS{FT_OK});
    EXPECT_EQ(FT_Close(again), FT_STATUS{FT_OK});
}

TEST_F(D2xxHandles, ResetReachesTheChip) {
    Chip& chip = plugChip(ChipType::FT2232H, identity(0x1209, 0x0003, "Dual", "HD000003"));
    FT_HANDLE handle = openBySerial("HD000003B");
    chip.resetCounters();
    ASSERT_EQ(FT_ResetDevice(handle), FT_STATUS{FT_OK});
    EXPECT_EQ(chip.transferCount(emulator::Request::Reset), 1u);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_F(D2xxHandles, AfterTheChipVanished) {
    Chip& chip = plugChip(ChipType::FT232BM, identity(0x1209, 0x0002, "Widget", "HD000002"));
    FT_HANDLE handle = openBySerial("HD000002");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    bus().unplug(chip);

    EXPECT_EQ(FT_ResetDevice(handle), FT_STATUS{FT_IO_ERROR});
    PreparedRecord fresh;
    EXPECT_EQ(FT_EE_Read(handle, fresh.get()), FT_STATUS{FT_IO_ERROR});
    record.data().VendorId = 0x0403;
    EXPECT_EQ(FT_EE_Program(handle, record.get()), FT_STATUS{FT_IO_ERROR});
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK}) << "the handle is released all the same";
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_INVALID_HANDLE});

    FT_HANDLE none = nullptr;
    EXPECT_EQ(tryOpen("HD000002", none), FT_STATUS{FT_DEVICE_NOT_FOUND});
}

} // namespace
} // namespace rarizoz::d2xx::test

// Chips told apart by where they sit: what a serial cannot do for clones that share one.
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

namespace rarizoz::d2xx::test {
namespace {

using D2xxLocation = D2xxTest;

DWORD locationOf(DWORD index) {
    DWORD location = 0;
    EXPECT_EQ(FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), &location,
                             FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION),
              FT_STATUS{FT_OK});
    return location;
}

FT_STATUS openAt(DWORD location, FT_HANDLE& handle) {
    return FT_OpenEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(location)),
                     FT_OPEN_BY_LOCATION, &handle);
}

struct Info {
    FT_DEVICE type = 0xFF;
    DWORD id = 0;
    std::string serial;
    std::string description;
};

Info infoOf(FT_HANDLE handle) {
    Info info;
    char serial[FT_SERIAL_NUMBER_BUF_SIZE];
    char description[FT_DESCRIPTION_BUF_SIZE];
    std::memset(serial, 'x', sizeof serial);
    std::memset(description, 'x', sizeof description);
    EXPECT_EQ(FT_GetDeviceInfo(handle, &info.type, &info.id, serial, description, nullptr),
              FT_STATUS{FT_OK});
    info.serial.assign(serial, ::strnlen(serial, sizeof serial));
    info.description.assign(description, ::strnlen(description, sizeof description));
    return info;
}

// The second of two clones is opened by its place, and the EEPROM read reaches it alone.
TEST_F(D2xxLocation, OpensTheCloneAtItsPlaceAndNoOther) {
    Chip& first = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "A50285BI"));
    Chip& second = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "A50285BI"));
    ASSERT_EQ(deviceCount(), 2u);
    const DWORD one = locationOf(0);
    const DWORD two = locationOf(1);
    EXPECT_NE(one, 0u);
    EXPECT_NE(one, two);
    ASSERT_EQ(deviceCount(), 2u);
    EXPECT_EQ(locationOf(1), two) << "a fresh listing names the same place alike";
    EXPECT_EQ(portPathOfLocation(one), "1-1");
    EXPECT_EQ(portPathOfLocation(two), "1-2");

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(two, handle), FT_STATUS{FT_OK});
    const Info info = infoOf(handle);
    EXPECT_EQ(info.serial, "A50285BI");
    EXPECT_EQ(info.description, "Clone");
    EXPECT_EQ(info.id, 0x12090001u);
    EXPECT_EQ(info.type, FT_DEVICE{FT_DEVICE_232R});
    PreparedRecord record;
    EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_EQ(first.transferCount(), 0u);
    EXPECT_GT(second.transferCount(), 0u);
}

// Each channel of a chip has its place; the one opened reports its own serial.
TEST_F(D2xxLocation, EachChannelHasAPlaceOfItsOwn) {
    plugChip(ChipType::FT2232H, identity(0x1209, 0x0002, "Dual", "DU000001"));
    ASSERT_EQ(deviceCount(), 2u);
    const DWORD channelB = locationOf(1);
    EXPECT_NE(locationOf(0), channelB);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(channelB, handle), FT_STATUS{FT_OK});
    const Info info = infoOf(handle);
    EXPECT_EQ(info.serial, "DU000001B");
    EXPECT_EQ(info.description, "Dual B");
    EXPECT_EQ(info.type, FT_DEVICE{FT_DEVICE_2232H});
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_F(D2xxLocation, APlaceWithoutItsChipOpensNothing) {
    Chip& chip = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    ASSERT_EQ(deviceCount(), 1u);
    const DWORD location = locationOf(0);
    bus().unplug(chip);
    FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(0x5A5A);
    EXPECT_EQ(openAt(location, handle), FT_STATUS{FT_DEVICE_NOT_FOUND}) << "unplugged";
    EXPECT_EQ(openAt(0, handle), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(openAt(location + 0x100, handle), FT_STATUS{FT_DEVICE_NOT_FOUND}) << "never given";
    EXPECT_EQ(handle, reinterpret_cast<FT_HANDLE>(0x5A5A)) << "handle left as it was";
    EXPECT_EQ(FT_OpenEx(nullptr, FT_OPEN_BY_LOCATION, nullptr), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_GetDeviceInfo(reinterpret_cast<FT_HANDLE>(0x5A5A), nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              FT_STATUS{FT_INVALID_HANDLE});
}

// Without opening anything: where the chips that share a serial sit, and which chip sits
// at a port.
TEST_F(D2xxLocation, ChipsAreFoundOnTheBusBySerialAndByPort) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "A50285BI"));
    bus().plugForeignDevice(0x0781, 0x5567, 0x0100, "Cruzer", "4C530001");
    Chip& clone = plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "Clone", "A50285BI"));

    const auto sharing = chipsWithSerialOnBus("A50285BI");
    ASSERT_TRUE(std::holds_alternative<std::vector<ChipOnBus>>(sharing));
    const auto& chips = std::get<std::vector<ChipOnBus>>(sharing);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].portPath, "1-1");
    EXPECT_EQ(chips[1].portPath, "1-3");
    EXPECT_EQ(std::get<FT_STATUS>(chipWithSerial("A50285BI")), FT_STATUS{FT_INVALID_ARGS});

    const auto at = chipAtPortPath("1-3");
    ASSERT_TRUE(std::holds_alternative<ChipOnBus>(at));
    EXPECT_EQ(std::get<ChipOnBus>(at).deviceAddress, clone.deviceAddress());
    EXPECT_EQ(std::get<FT_STATUS>(chipAtPortPath("1-2")), FT_STATUS{FT_DEVICE_NOT_FOUND})
        << "a USB stick";
    EXPECT_EQ(std::get<FT_STATUS>(chipAtPortPath("1-9")), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(std::get<FT_STATUS>(chipAtPortPath("")), FT_STATUS{FT_DEVICE_NOT_FOUND});
    EXPECT_EQ(clone.transferCount(), 0u);
}

// A port path becomes the location FT_ListDevices gives channel A there, so that a chip named
// by its port opens through FT_OpenEx; what sits there is what opens.
TEST_F(D2xxLocation, APortPathGivesTheLocationOfChannelAThere) {
    plugChip(ChipType::FT232R, identity(0x1209, 0x0001, "One", "MK000001"));
    Chip& dual = plugChip(ChipType::FT2232H, identity(0x1209, 0x0002, "Dual", "DU000001"));
    bus().plugForeignDevice(0x0781, 0x5567, 0x0100, "Cruzer", "4C530001");
    ASSERT_EQ(deviceCount(), 3u);
    EXPECT_EQ(locationOfPortPath("1-2"), std::optional<DWORD>(locationOf(1)));
    EXPECT_EQ(locationOfPortPath("1-1"), std::optional<DWORD>(locationOf(0)));
    EXPECT_EQ(locationOfPortPath(""), std::nullopt);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(openAt(*locationOfPortPath("1-2"), handle), FT_STATUS{FT_OK});
    EXPECT_EQ(infoOf(handle).serial, "DU000001A");
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
    EXPECT_GT(dual.transferCount(), 0u);

    for (const char* nothingFtdi : {"1-3", "1-9"}) {
        const std::optional<DWORD> location = locationOfPortPath(nothingFtdi);
        ASSERT_TRUE(location.has_value()) << nothingFtdi;
        EXPECT_EQ(openAt(*location, handle), FT_STATUS{FT_DEVICE_NOT_FOUND}) << nothingFtdi;
    }
}

} // namespace
} // namespace rarizoz::d2xx::test

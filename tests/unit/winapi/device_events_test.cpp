// Which filters a registration is served for, and what each udev action becomes.
#include "platform/winapi/device_events.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::winapi {
namespace {

struct ActionCase {
    const char* name;
    const char* action;
    std::optional<WPARAM> event;
};

void PrintTo(const ActionCase& c, std::ostream* out) {
    *out << c.name;
}

class UdevAction : public testing::TestWithParam<ActionCase> {};

TEST_P(UdevAction, BecomesItsEventCode) {
    EXPECT_EQ(deviceEventOf(GetParam().action), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Actions, UdevAction,
                         testing::Values(ActionCase{"Add", "add", DBT_DEVICEARRIVAL},
                                         ActionCase{"Remove", "remove", DBT_DEVICEREMOVECOMPLETE},
                                         ActionCase{"bind", "bind", std::nullopt},
                                         ActionCase{"Unbind", "unbind", std::nullopt},
                                         ActionCase{"Change", "change", std::nullopt},
                                         ActionCase{"Move", "move", std::nullopt},
                                         ActionCase{"Online", "online", std::nullopt},
                                         ActionCase{"Offline", "offline", std::nullopt},
                                         ActionCase{"Empty", "", std::nullopt},
                                         ActionCase{"CapitalAdd", "Add", std::nullopt},
                                         ActionCase{"AddWithTrailingBlank", "add ", std::nullopt}),
                         [](const testing::TestParamInfo<ActionCase>& info) {
                             return std::string(info.param.name);
                         });

// The filter as the caller lays it out, as bytes, so that a case can also be shorter than
// the record.
std::vector<unsigned char> filter(DWORD size, DWORD type, const GUID& guid) {
    DEV_BROADCAST_DEVICEINTERFACE_A record;
    std::memset(&record, 0, sizeof record);
    record.dbcc_size = size;
    record.dbcc_devicetype = type;
    record.dbcc_classguid = guid;
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

constexpr GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kUsbWithOneByteOff = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xEE}};

struct FilterCase {
    const char* name;
    std::vector<unsigned char> filter;
    DWORD flags;
    bool served;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class RegistrationFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(RegistrationFilter, IsServedOnlyForUsbDeviceInterfacesToAWindow) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(filterServed(c.filter.data(), c.flags), c.served);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, RegistrationFilter,
    testing::Values(
        FilterCase{"UsbDeviceInterface", filter(32, 5, kUsbDeviceInterfaceClass), 0, true},
        FilterCase{"SizeTooSmall", filter(31, 5, kUsbDeviceInterfaceClass), 0, false},
        FilterCase{"SizeTooLarge", filter(33, 5, kUsbDeviceInterfaceClass), 0, false},
        FilterCase{"SizeOfAHeaderOnly", filter(12, 5, kUsbDeviceInterfaceClass), 0, false},
        FilterCase{"VolumeType", filter(32, 2, kUsbDeviceInterfaceClass), 0, false},
        FilterCase{"PortType", filter(32, 3, kUsbDeviceInterfaceClass), 0, false},
        FilterCase{"HidClass", filter(32, 5, kHidClass), 0, false},
        FilterCase{"ClassOffInItsLastByte", filter(32, 5, kUsbWithOneByteOff), 0, false},
        // A service as recipient, or every class at once: neither is served here.
        FilterCase{"ServiceHandle", filter(32, 5, kUsbDeviceInterfaceClass), 1, false},
        FilterCase{"AllInterfaceClasses", filter(32, 5, kUsbDeviceInterfaceClass), 4, false}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(RegistrationFilterWithoutRecord, IsNotServed) {
    EXPECT_FALSE(filterServed(nullptr, DEVICE_NOTIFY_WINDOW_HANDLE));
}

TEST(RegistrationFilterOfAnotherSize, IsNotReadPastItsSize) {
    // A 4-byte record saying it is 4 bytes long, on the heap so that a read past it shows.
    auto size = std::make_unique<DWORD>(4);
    EXPECT_FALSE(filterServed(size.get(), DEVICE_NOTIFY_WINDOW_HANDLE));
}

} // namespace
} // namespace rarizoz::winapi

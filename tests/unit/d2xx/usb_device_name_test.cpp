#include "platform/d2xx/usb_device_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rarizoz::d2xx {
namespace {

struct NameCase {
    int bus;
    std::vector<std::uint8_t> ports;
    const char* expected;
};

class UsbDeviceNameTest : public testing::TestWithParam<NameCase> {};

INSTANTIATE_TEST_SUITE_P(Places, UsbDeviceNameTest,
                         testing::Values(NameCase{1, {3}, "1-3"}, NameCase{2, {1, 4, 2}, "2-1.4.2"},
                                         NameCase{12, {10, 255}, "12-10.255"},
                                         NameCase{1, {}, ""}));

TEST_P(UsbDeviceNameTest, NamesTheBusAndPortPath) {
    EXPECT_EQ(usbDeviceName(GetParam().bus, GetParam().ports), GetParam().expected);
}

struct TypedCase {
    std::string text;
    bool isName;
};

class TypedPortPathTest : public testing::TestWithParam<TypedCase> {};

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedPortPathTest,
    testing::Values(TypedCase{"1-2", true}, TypedCase{"1-2.3", true},
                    TypedCase{"999-255.1.1.1.1.1.1", true}, TypedCase{"3-10", true},
                    TypedCase{"", false}, TypedCase{"1", false}, TypedCase{"1-", false},
                    TypedCase{"-1", false}, TypedCase{"../1", false}, TypedCase{"1-2/", false},
                    TypedCase{"1-2.", false}, TypedCase{"1-.2", false}, TypedCase{"1-0", false},
                    TypedCase{"0-1", false}, TypedCase{"01-1", false}, TypedCase{"1-02", false},
                    TypedCase{"1-256", false}, TypedCase{"1000-1", false},
                    TypedCase{"1-1.1.1.1.1.1.1.1", false}, // eight tiers
                    TypedCase{"1-2:1.0", false},           // an interface, not a device
                    TypedCase{"usb1", false}, TypedCase{"1-+2", false}, TypedCase{" 1-2", false},
                    TypedCase{"1-2 ", false}, TypedCase{"1-4294967297", false},
                    TypedCase{std::string(200, '1'), false},
                    TypedCase{"1-" + std::string(198, '1'), false}));

TEST_P(TypedPortPathTest, IsANameOnlyInTheKernelsForm) {
    EXPECT_EQ(isUsbDeviceName(GetParam().text), GetParam().isName) << GetParam().text;
}

} // namespace
} // namespace rarizoz::d2xx

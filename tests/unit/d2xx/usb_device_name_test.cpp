#include "platform/d2xx/usb_device_name.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace rarizoz::d2xx

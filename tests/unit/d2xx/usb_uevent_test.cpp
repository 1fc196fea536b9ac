#include "platform/d2xx/usb_uevent.hpp"

#include <gtest/gtest.h>

namespace rarizoz::d2xx {
namespace {

struct ProductCase {
    const char* text;
    std::optional<UsbProductProperty> expected;
};

class ProductPropertyTest : public testing::TestWithParam<ProductCase> {};

INSTANTIATE_TEST_SUITE_P(
    Texts, ProductPropertyTest,
    testing::Values(ProductCase{"1209/1/600", UsbProductProperty{0x1209, 0x0001, 0x0600}},
                    ProductCase{"403/6001/1000", UsbProductProperty{0x0403, 0x6001, 0x1000}},
                    ProductCase{"ffff/ffff/ffff", UsbProductProperty{0xFFFF, 0xFFFF, 0xFFFF}},
                    ProductCase{"0/0/0", UsbProductProperty{0, 0, 0}},
                    ProductCase{"10000/1/600", std::nullopt}, // more than 16 bits
                    ProductCase{"1209/1", std::nullopt}, ProductCase{"1209/1/600/7", std::nullopt},
                    ProductCase{"1209//600", std::nullopt}, ProductCase{"12g9/1/600", std::nullopt},
                    ProductCase{"1209/1/600\n", std::nullopt}, ProductCase{"", std::nullopt}));

TEST_P(ProductPropertyTest, IsReadInFullOrNotAtAll) {
    EXPECT_EQ(parseProductProperty(GetParam().text), GetParam().expected) << GetParam().text;
}

TEST(DeviceNumberTest, IsDecimalWithLeadingZerosUpTo999) {
    EXPECT_EQ(parseDeviceNumber("001"), 1);
    EXPECT_EQ(parseDeviceNumber("127"), 127);
    EXPECT_EQ(parseDeviceNumber("010"), 10) << "not octal";
    EXPECT_EQ(parseDeviceNumber("1000"), std::nullopt);
    EXPECT_EQ(parseDeviceNumber("0x1"), std::nullopt);
    EXPECT_EQ(parseDeviceNumber("-1"), std::nullopt);
    EXPECT_EQ(parseDeviceNumber(""), std::nullopt);
}

} // namespace
} // namespace rarizoz::d2xx

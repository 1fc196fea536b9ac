// Pairs as a user types them for --unbind, and as the kernel and udev take them.
#include "driver/bind_rule.hpp"
#include "driver/usb_pair.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace rarizoz::driver {
namespace {

struct ParseCase {
    const char* text;
    std::optional<UsbPair> pair;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseUsbPair : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseUsbPair, TakesFourHexDigitsOnEachSideOnly) {
    EXPECT_EQ(parseUsbPair(GetParam().text), GetParam().pair);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUsbPair,
    testing::Values(ParseCase{"1209:0001", UsbPair{0x1209, 0x0001}},
                    ParseCase{"ABCD:ef01", UsbPair{0xABCD, 0xEF01}},
                    ParseCase{"0403:6001", UsbPair{0x0403, 0x6001}},
                    ParseCase{"12:34", std::nullopt}, ParseCase{"zzzz:0001", std::nullopt},
                    ParseCase{"1209:00011", std::nullopt}, ParseCase{"01209:0001", std::nullopt},
                    ParseCase{"1209-0001", std::nullopt}, ParseCase{"1209:0001:0002", std::nullopt},
                    ParseCase{"1209:", std::nullopt}, ParseCase{":0001", std::nullopt},
                    ParseCase{" 1209:0001", std::nullopt}, ParseCase{"+209:0001", std::nullopt},
                    ParseCase{"", std::nullopt}));

TEST(UsbPairText, IsLowerCaseAsSysfsWritesIt) {
    EXPECT_EQ(pairText({0xABCD, 0x00EF}), "abcd:00ef");
    EXPECT_EQ(driverIdText({0xABCD, 0x00EF}), "abcd 00ef");
    EXPECT_EQ(parseUsbPair(pairText({0x1209, 0x7001})), (UsbPair{0x1209, 0x7001}));
}

TEST(FtdiSioTakesByItself, OnlyFtdisOwnPairs) {
    for (const std::uint16_t product : {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}) {
        EXPECT_TRUE(ftdiSioTakesByItself({0x0403, product})) << product;
    }
    EXPECT_FALSE(ftdiSioTakesByItself({0x0403, 0x6002}));
    EXPECT_FALSE(ftdiSioTakesByItself({0x1209, 0x6001}));
    EXPECT_FALSE(ftdiSioTakesByItself({0x6001, 0x0403}));
}

TEST(BindRule, IsNamedAfterItsPairAndMarkedOursForItOnly) {
    const UsbPair pair{0xABCD, 0x0001};
    EXPECT_EQ(bindRuleFileName(pair), "71-rarizoz-bind-abcd-0001.rules");
    const std::string rule = bindRuleText(pair);
    EXPECT_TRUE(isOurBindRule(rule, pair));
    EXPECT_FALSE(isOurBindRule(rule, {0xABCD, 0x0002}));
    EXPECT_FALSE(isOurBindRule("# a rule of the admin's\n" + rule, pair)) << "the marker leads";
    EXPECT_FALSE(isOurBindRule("", pair));
    EXPECT_FALSE(isOurBindRule(rule.substr(0, 10), pair));
    // What udev compares with sysfs and what the driver is handed, as sysfs and the kernel
    // write them.
    for (const char* part :
         {"ATTR{idVendor}!=\"abcd\"", "ATTR{idProduct}!=\"0001\"", "echo abcd 0001 > "}) {
        EXPECT_NE(rule.find(part), std::string::npos) << part;
    }
}

} // namespace
} // namespace rarizoz::driver

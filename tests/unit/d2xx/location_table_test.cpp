#include "platform/d2xx/location_table.hpp"

#include <gtest/gtest.h>

namespace rarizoz::d2xx {
namespace {

TEST(LocationTableTest, APlaceKeepsItsNumberAndEveryPlaceHasItsOwn) {
    LocationTable table;
    const std::uint32_t first = table.locationOf({"1-1", 0});
    const std::uint32_t second = table.locationOf({"1-2", 0});
    const std::uint32_t channelB = table.locationOf({"1-2", 1});
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(second, channelB);
    EXPECT_EQ(table.locationOf({"1-1", 0}), first) << "asked again";
    EXPECT_EQ(table.placeOf(first), (ChipPlace{"1-1", 0}));
    EXPECT_EQ(table.placeOf(channelB), (ChipPlace{"1-2", 1}));
}

TEST(LocationTableTest, NamesNoPlaceItNeverGave) {
    LocationTable table;
    const std::uint32_t given = table.locationOf({"2-1.4", 3});
    EXPECT_EQ(table.placeOf(0), std::nullopt);
    EXPECT_EQ(table.placeOf(given + 4), std::nullopt) << "the next port's number, not given yet";
    EXPECT_EQ(table.placeOf(0xFFFFFFFFu), std::nullopt);
    EXPECT_EQ(table.locationOf({"", 0}), 0u) << "a root hub has no port path";
    EXPECT_EQ(table.locationOf({"1-1", 4}), 0u) << "no chip has a fifth channel";
    EXPECT_EQ(table.locationOf({"1-1", -1}), 0u);
}

} // namespace
} // namespace rarizoz::d2xx

#include "platform/d2xx/handle_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace rarizoz::d2xx {
namespace {

TEST(HandleTable, FindsOnlyLiveHandles) {
    HandleTable<int> table;
    void* first = table.add(std::make_unique<int>(1));
    void* second = table.add(std::make_unique<int>(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(*table.find(first), 1);
    EXPECT_EQ(*table.find(second), 2);
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_EQ(table.find(reinterpret_cast<void*>(std::uintptr_t{1})), nullptr);
    EXPECT_EQ(table.find(reinterpret_cast<void*>(~std::uintptr_t{0})), nullptr);
    EXPECT_EQ(table.find(static_cast<char*>(first) + 1), nullptr);
}

TEST(HandleTable, ClosedHandleStaysDeadAfterNewOpens) {
    HandleTable<int> table;
    void* closed = table.add(std::make_unique<int>(7));
    auto value = table.remove(closed);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(table.remove(closed), nullptr) << "closing twice";
    std::set<void*> seen{closed};
    for (int i = 0; i < 100; ++i) {
        void* fresh = table.add(std::make_unique<int>(i));
        EXPECT_TRUE(seen.insert(fresh).second) << "handle value reused";
        table.remove(fresh);
    }
    EXPECT_EQ(table.find(closed), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

} // namespace
} // namespace rarizoz::d2xx

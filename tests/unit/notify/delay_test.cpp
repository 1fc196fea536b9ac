// Delay on the driven tick counter: how long it waits, and that messages go on meanwhile.
#include "notify/u_usb.hpp"
#include "tests/support/tick_script.hpp"

#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::u_usb {
namespace {

using test::drivenTicks;
using winapi::DWORD;

class DelayTest : public testing::Test {
protected:
    void SetUp() override { test::resetTicks(); }
    void TearDown() override { test::resetTicks(); }

    // At every read of the counter a message is posted that notes the value read.
    void postAtEveryRead() {
        drivenTicks().onRead = [this](DWORD tick) {
            QMetaObject::invokeMethod(
                &context, [this, tick] { processed.push_back(tick); }, Qt::QueuedConnection);
        };
    }

    QObject context;
    std::vector<DWORD> processed;
};

struct NoWaitCase {
    const char* name;
    double ms;
};

void PrintTo(const NoWaitCase& c, std::ostream* out) {
    *out << c.name;
}

class DelayWithoutTime : public DelayTest, public testing::WithParamInterface<NoWaitCase> {};

TEST_P(DelayWithoutTime, ReturnsAtOnceWithoutProcessingMessages) {
    postAtEveryRead();
    QMetaObject::invokeMethod(
        &context, [this] { processed.push_back(0xFFFFFFFF); }, Qt::QueuedConnection);
    Delay(GetParam().ms);
    EXPECT_TRUE(processed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, DelayWithoutTime,
    testing::Values(NoWaitCase{"Zero", 0}, NoWaitCase{"MinusOne", -1},
                    NoWaitCase{"MinusFourSeconds", -4000},
                    NoWaitCase{"NotANumber", std::numeric_limits<double>::quiet_NaN()}),
    [](const testing::TestParamInfo<NoWaitCase>& info) { return std::string(info.param.name); });

struct WaitCase {
    const char* name;
    DWORD start;
    double ms;
    // Counted from the first read: the value of the last read, at which Delay returns.
    DWORD elapsedAtReturn;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class DelayWait : public DelayTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(DelayWait, LastsItsFullTimeAndProcessesMessagesAtEveryPass) {
    const WaitCase& c = GetParam();
    drivenTicks().now = c.start;
    postAtEveryRead();
    Delay(c.ms);
    const DWORD lastRead = drivenTicks().now - drivenTicks().step;
    EXPECT_EQ(static_cast<DWORD>(lastRead - c.start), c.elapsedAtReturn);
    // What was posted at each read before the last one was processed before the next read.
    std::vector<DWORD> expected(c.elapsedAtReturn);
    std::iota(expected.begin(), expected.end(), c.start);
    EXPECT_EQ(processed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DelayWait,
    testing::Values(WaitCase{"Removal", 1000, 250, 250},
                    WaitCase{"AcrossTheWrap", 0xFFFFFF00u, 1000, 1000},
                    WaitCase{"EndingAtTheWrap", 0xFFFFFF06u, 250, 250},
                    WaitCase{"StartingAtTheLastValue", 0xFFFFFFFFu, 4000, 4000},
                    WaitCase{"FractionIsNotRoundedDown", 0, 2.5, 3}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rarizoz::u_usb

#include "tests/support/tick_script.hpp"

namespace rarizoz::test {

TickScript& drivenTicks() {
    static TickScript ticks;
    return ticks;
}

void resetTicks() {
    drivenTicks() = TickScript{};
}

} // namespace rarizoz::test

namespace rarizoz::winapi {

DWORD GetTickCount() {
    test::TickScript& ticks = test::drivenTicks();
    const DWORD value = ticks.now;
    ticks.now += ticks.step;
    if (ticks.onRead) {
        ticks.onRead(value);
    }
    return value;
}

} // namespace rarizoz::winapi

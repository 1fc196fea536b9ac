#include "tests/support/tick_script.hpp"

namespace rarizoz::test {

TickScript& Ticks() {
    static TickScript ticks;
    return ticks;
}

void ResetTicks() {
    Ticks() = TickScript{};
}

} // namespace rarizoz::test

namespace rarizoz::winapi {

DWORD GetTickCount() {
    test::TickScript& ticks = test::Ticks();
    const DWORD value = ticks.now;
    ticks.now += ticks.step;
    if (ticks.onRead) {
        ticks.onRead(value);
    }
    return value;
}

} // namespace rarizoz::winapi

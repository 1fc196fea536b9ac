// A tick counter the test drives, standing in for GetTickCount in unit tests: waits of
// seconds take no real time, and a test can start the counter anywhere, near its wrap too.
// Time moves only when someone reads the counter: each read returns the current value and
// then advances it by `step`.
#pragma once

#include "platform/winapi/windows.hpp"

#include <functional>

namespace rarizoz::test {

struct TickScript {
    winapi::DWORD now = 0;
    winapi::DWORD step = 1;
    // Runs at every read, with the value read, before it is returned.
    std::function<void(winapi::DWORD)> onRead;
};

// The counter GetTickCount reads.
TickScript& drivenTicks();
// Back to 0, a step of 1, no hook.
void resetTicks();

} // namespace rarizoz::test

#include "platform/winapi/windows.hpp"

#include <sched.h>

#include <chrono>
#include <thread>

namespace rarizoz::winapi {

void Sleep(DWORD Milliseconds) {
    if (Milliseconds == 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

} // namespace rarizoz::winapi

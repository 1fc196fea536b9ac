#include "platform/winapi/windows.hpp"

#include <sched.h>

#include <chrono>
#include <thread>

namespace rarizoz::winapi {

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    toolkit::TMessage message{Msg, WParam, LParam, 0};
    toolkit::DeliverMessage(Wnd, message);
    return message.Result;
}

LRESULT DefWindowProcA(HWND /*Wnd*/, UINT /*Msg*/, WPARAM /*WParam*/, LPARAM /*LParam*/) {
    return 0;
}

void Sleep(DWORD Milliseconds) {
    if (Milliseconds == 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

} // namespace rarizoz::winapi

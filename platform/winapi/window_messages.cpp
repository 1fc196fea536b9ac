#include "platform/winapi/windows.hpp"

namespace rarizoz::winapi {

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    toolkit::TMessage message{Msg, WParam, LParam, 0};
    toolkit::deliverMessage(Wnd, message);
    return message.Result;
}

LRESULT DefWindowProcA(HWND /*Wnd*/, UINT /*Msg*/, WPARAM /*WParam*/, LPARAM /*LParam*/) {
    return 0;
}

} // namespace rarizoz::winapi

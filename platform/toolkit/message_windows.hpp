// Hidden message windows: a handle whose messages, as TMessage records, go to a method of
// an object until the window is released. They have no size, no caption and no screen
// presence; they exist so that a component can be the recipient of platform notifications.
#pragma once

#include <cstdint>
#include <functional>

namespace rarizoz::toolkit {

using UINT = std::uint32_t;
// The parameters and the result are pointer-sized: a parameter may carry the address of a
// record that the sender owns for the duration of the delivery.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window handle. Handles are never reused, so a handle kept after its window was released
// names no window at all rather than a newer one.
struct HWND__;
using HWND = HWND__*;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

// Makes a hidden window whose messages go to Method. Null for an empty method.
HWND AllocateHWnd(TWndMethod Method);

// Releases the window: from now on nothing reaches its method. A released or null handle is
// ignored. The window may be released from inside its own method.
void DeallocateHWnd(HWND Wnd);

bool IsWindow(HWND Wnd);

// Hands the record to the window's method at once, on the calling thread, which must be the
// one that made the window (the GUI thread). False, and the record untouched, when the
// handle names no window (released, or never made).
bool deliverMessage(HWND wnd, TMessage& message);

} // namespace rarizoz::toolkit

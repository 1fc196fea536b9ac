// The Windows calls and records the notifier and the wait use, declared here from their
// documented behaviour and provided over Linux: device notifications over a libudev monitor,
// the tick counter over the monotonic clock, the yield over sched_yield.
#pragma once

#include "platform/toolkit/message_windows.hpp"

#include <bit>
#include <cstdint>

namespace rarizoz::winapi {

using toolkit::HWND;
using toolkit::LPARAM;
using toolkit::LRESULT;
using toolkit::UINT;
using toolkit::WPARAM;

using DWORD = std::uint32_t;
using BOOL = int;
using HANDLE = void*;
using HDEVNOTIFY = HANDLE;

// In memory as on Windows: Data1 to Data3 little-endian, Data4 as written.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
static_assert(std::endian::native == std::endian::little, "GUID layout assumes little-endian");

inline constexpr UINT WM_DEVICECHANGE = 0x0219;

// Event codes of WM_DEVICECHANGE (its first parameter).
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;

// Flags of RegisterDeviceNotificationA: the recipient is a window.
inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

// The start of every broadcast record; the second parameter of a device event points to one.
struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);

struct DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);

// Asks for WM_DEVICECHANGE at Recipient on each arrival (DBT_DEVICEARRIVAL) and removal
// (DBT_DEVICEREMOVECOMPLETE) of a device interface of the filter's class. Served: the USB
// device class, for a live window, with DEVICE_NOTIFY_WINDOW_HANDLE. Anything else, or a
// platform that cannot be listened to, gives null. Notifications are read and delivered on
// the calling thread from its Qt event loop, so in every loop that runs there (the main one,
// a modal dialog's, explicit message processing). One that comes after the recipient was
// released is dropped.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE Recipient, const void* NotificationFilter,
                                       DWORD Flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle);

// Sends the message to the window's procedure and returns its answer; 0 when the handle
// names no window.
LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// The default answer to a message a window does not handle itself. A hidden window here
// gets no system messages, and the answer to any message is 0.
LRESULT DefWindowProcA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Milliseconds of the monotonic clock as an unsigned 32-bit value that wraps to 0 after
// 4294967295. Implemented in winapi_ticks; unit tests link a driven counter instead.
DWORD GetTickCount();

// Sleep(0) gives up the rest of the time slice without waiting; longer values sleep.
void Sleep(DWORD Milliseconds);

} // namespace rarizoz::winapi

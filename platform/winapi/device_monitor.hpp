// The registrations behind RegisterDeviceNotificationA, with the udev source chosen by the
// caller, so that each source can be exercised against an emulated bus.
#pragma once

#include "platform/winapi/device_events.hpp"
#include "platform/winapi/windows.hpp"

namespace rarizoz::winapi {

// Listens to USB device events of that source for the window. Null when the handle names no
// window, no Qt application exists to read the events, or the monitor cannot be set up.
HDEVNOTIFY registerUsbDeviceMonitor(HWND recipient, UdevSource source);

// Whether the udev daemon runs on this system (its control socket exists).
bool udevDaemonRuns();

} // namespace rarizoz::winapi

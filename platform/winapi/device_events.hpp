// The pure rules behind the device notifications: which filters are served, what a udev
// action becomes, which udev source to listen to.
#pragma once

#include "platform/winapi/windows.hpp"

#include <optional>
#include <string_view>

namespace rarizoz::winapi {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}: USB devices, what a udev monitor on subsystem
// usb, devtype usb_device reports.
inline constexpr GUID kUsbDeviceInterfaceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Whether a registration with this filter and these flags can be served: a device-interface
// filter of 32 bytes for the USB device class, the recipient a window. Reads the size first
// and nothing beyond it.
bool filterServed(const void* filter, DWORD flags);

// The WM_DEVICECHANGE event code a udev action stands for: "add" an arrival, "remove" a
// removal; nothing for any other action (bind, unbind, change, move, ...).
std::optional<WPARAM> deviceEventOf(std::string_view action);

// The monitor's source. udev's own events come after its rules have run (the device node
// then has its final rights); they exist only where the udev daemon runs. Elsewhere
// (containers, minimal systems) only the kernel's uevents arrive.
enum class UdevSource { Udev, Kernel };
UdevSource udevSourceFor(bool udevDaemonRuns);
const char* udevSourceName(UdevSource source);

} // namespace rarizoz::winapi

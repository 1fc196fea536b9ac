#include "notify/u_usb.hpp"

#include "platform/toolkit/application.hpp"

#include <cstring>

namespace rarizoz::u_usb {

using namespace rarizoz::winapi;

const GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

DEV_BROADCAST_DEVICEINTERFACE_A usbNotificationFilter() {
    DEV_BROADCAST_DEVICEINTERFACE_A filter;
    std::memset(&filter, 0, sizeof filter);
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = GUID_DEVINTERFACE_USB_DEVICE;
    return filter;
}

TComponentUSB::TComponentUSB(toolkit::TComponent* AOwner) : toolkit::TComponent(AOwner) {
    FNotifyWindow = toolkit::AllocateHWnd([this](toolkit::TMessage& Msg) { WndProc(Msg); });
    RegisterUSBNotification();
}

TComponentUSB::~TComponentUSB() {
    UnregisterDeviceNotification(registration_);
    toolkit::DeallocateHWnd(FNotifyWindow);
}

bool TComponentUSB::RegisterUSBNotification() {
    const DEV_BROADCAST_DEVICEINTERFACE_A filter = usbNotificationFilter();
    const HDEVNOTIFY handle =
        RegisterDeviceNotificationA(FNotifyWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (handle == nullptr) {
        return false;
    }
    // A second registration replaces the first, so that no notification arrives twice.
    UnregisterDeviceNotification(registration_);
    registration_ = handle;
    return true;
}

void TComponentUSB::WndProc(toolkit::TMessage& Msg) {
    if (Msg.Msg != WM_DEVICECHANGE) {
        Msg.Result = DefWindowProcA(FNotifyWindow, Msg.Msg, Msg.WParam, Msg.LParam);
        return;
    }
    try {
        WMDeviceChange(Msg);
    } catch (...) {
        if (toolkit::Application != nullptr) {
            toolkit::Application->HandleException(this);
        }
    }
}

void TComponentUSB::WMDeviceChange(toolkit::TMessage& Msg) {
    if (Msg.WParam != DBT_DEVICEARRIVAL && Msg.WParam != DBT_DEVICEREMOVECOMPLETE) {
        return;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(Msg.LParam);
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return;
    }
    // A copy: the handler may rebind or empty its own event while it runs.
    const toolkit::TNotifyEvent event =
        Msg.WParam == DBT_DEVICEARRIVAL ? OnUSBArrival : OnUSBRemove;
    if (event) {
        event(this);
    }
}

void Delay(double ms) {
    const DWORD start = GetTickCount();
    while (static_cast<double>(static_cast<DWORD>(GetTickCount() - start)) < ms) {
        if (toolkit::Application != nullptr) {
            toolkit::Application->ProcessMessages();
        }
        Sleep(0);
    }
}

} // namespace rarizoz::u_usb

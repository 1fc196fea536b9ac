// TComponentUSB: tells its owner when a USB device, of any kind, arrives or leaves. It owns a
// hidden window registered for the notifications of the USB device class and turns them into
// two events that carry only the sender. Delay: a wait that keeps processing messages.
#pragma once

#include "platform/toolkit/events.hpp"
#include "platform/toolkit/message_windows.hpp"
#include "platform/winapi/windows.hpp"

#include <QObject>

namespace rarizoz::u_usb {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}, the device-interface class of USB devices.
extern const winapi::GUID GUID_DEVINTERFACE_USB_DEVICE;

// The filter RegisterUSBNotification registers with: every byte 0, then the size (32), the
// device type DBT_DEVTYP_DEVICEINTERFACE and the class GUID_DEVINTERFACE_USB_DEVICE.
winapi::DEV_BROADCAST_DEVICEINTERFACE_A usbNotificationFilter();

class TComponentUSB : public toolkit::TComponent {
    Q_OBJECT
public:
    // The owner destroys the component with itself. Makes the hidden window and registers
    // it; a refused registration is neither reported nor retried.
    explicit TComponentUSB(toolkit::TComponent* AOwner);
    ~TComponentUSB() override;

private:
    toolkit::HWND FNotifyWindow = nullptr;

public:
    // Empty until bound; each notification calls its event once, at once, with this
    // component as the sender. A notification whose event is empty is lost.
    toolkit::TNotifyEvent OnUSBArrival;
    toolkit::TNotifyEvent OnUSBRemove;

    // True when the platform accepted the registration of the hidden window.
    bool RegisterUSBNotification();

    // The hidden window's procedure. WM_DEVICECHANGE goes to WMDeviceChange, and an exception
    // that escapes it goes to the application's central handler; the answer stays 0. Every
    // other message gets DefWindowProcA's answer.
    void WndProc(toolkit::TMessage& Msg);

    toolkit::HWND notifyWindow() const { return FNotifyWindow; }

protected:
    // Raises OnUSBArrival for DBT_DEVICEARRIVAL and OnUSBRemove for DBT_DEVICEREMOVECOMPLETE
    // when the header the second parameter points to has DBT_DEVTYP_DEVICEINTERFACE. The
    // second parameter is read for those two codes only.
    virtual void WMDeviceChange(toolkit::TMessage& Msg);

private:
    // Kept so that the registration goes before the window does.
    winapi::HDEVNOTIFY registration_ = nullptr;
};

// Waits ms milliseconds of the tick counter while processing every pending message and
// yielding the time slice after each pass. Returns at once, processing nothing, for 0 or
// less. A wrap of the counter during the wait does no harm.
void Delay(double ms);

} // namespace rarizoz::u_usb

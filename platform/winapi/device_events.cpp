#include "platform/winapi/device_events.hpp"

#include <cstring>

namespace rarizoz::winapi {

bool filterServed(const void* filter, DWORD flags) {
    if (filter == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE) {
        return false;
    }
    DWORD size = 0;
    std::memcpy(&size, filter, sizeof size);
    if (size != sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_A record;
    std::memcpy(&record, filter, sizeof record);
    return record.dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
           record.dbcc_classguid == kUsbDeviceInterfaceClass;
}

std::optional<WPARAM> deviceEventOf(std::string_view action) {
    if (action == "add") {
        return DBT_DEVICEARRIVAL;
    }
    if (action == "remove") {
        return DBT_DEVICEREMOVECOMPLETE;
    }
    return std::nullopt;
}

UdevSource udevSourceFor(bool udevDaemonRuns) {
    return udevDaemonRuns ? UdevSource::Udev : UdevSource::Kernel;
}

const char* udevSourceName(UdevSource source) {
    return source == UdevSource::Udev ? "udev" : "kernel";
}

} // namespace rarizoz::winapi

// USB devices as the kernel describes them in sysfs, read through libudev.
// Opens no device, so it needs no access rights.
#pragma once

#include "platform/d2xx/device_rows.hpp"

#include <optional>
#include <vector>

namespace rarizoz::d2xx {

// Every device of subsystem usb, devtype usb_device; nothing when udev
// cannot be reached.
std::optional<std::vector<UsbDeviceRecord>> readUsbDevices();

} // namespace rarizoz::d2xx

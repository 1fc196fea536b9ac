// Where the program finds the system folders that binding a driver changes and reads: the
// udev rules folder /etc/udev/rules.d and sysfs /sys, both under one root.
#pragma once

#include <filesystem>

namespace rarizoz::driver {

// "/", unless RARIZOZ_SYSTEM_ROOT names another absolute folder; read once, at the first
// call. The tests move it to the folder of an emulated bus; nothing else does.
const std::filesystem::path& systemRoot();

std::filesystem::path rulesDirectory(); // ROOT/etc/udev/rules.d
std::filesystem::path sysfsDirectory(); // ROOT/sys

} // namespace rarizoz::driver

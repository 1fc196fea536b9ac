// Where the program finds the system folders that binding a driver changes and reads: the
// udev rules folder /etc/udev/rules.d, sysfs /sys and the running kernel's modules folder,
// all under one root.
#pragma once

#include <filesystem>

namespace rarizoz::driver {

// "/", unless RARIZOZ_SYSTEM_ROOT names another absolute folder; read once, at the first
// call. The tests move it to the folder of an emulated bus; nothing else does.
const std::filesystem::path& systemRoot();

std::filesystem::path rulesDirectory(); // ROOT/etc/udev/rules.d
std::filesystem::path sysfsDirectory(); // ROOT/sys
// ROOT/lib/modules/RELEASE, RELEASE the running kernel's as `uname -r` prints it.
std::filesystem::path modulesDirectory();

} // namespace rarizoz::driver

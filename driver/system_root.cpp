#include "driver/system_root.hpp"

#include <sys/utsname.h>

#include <cstdlib>

namespace rarizoz::driver {

const std::filesystem::path& systemRoot() {
    static const std::filesystem::path root = [] {
        const char* given = std::getenv("RARIZOZ_SYSTEM_ROOT");
        if (given == nullptr || given[0] != '/') {
            return std::filesystem::path("/");
        }
        return std::filesystem::path(given);
    }();
    return root;
}

std::filesystem::path rulesDirectory() {
    return systemRoot() / "etc/udev/rules.d";
}

std::filesystem::path sysfsDirectory() {
    return systemRoot() / "sys";
}

std::filesystem::path modulesDirectory() {
    struct utsname names {};
    // uname(2) fails only on a bad pointer.
    ::uname(&names);
    return systemRoot() / "lib/modules" / names.release;
}

} // namespace rarizoz::driver

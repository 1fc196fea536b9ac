// Whether a name is a USB device's kernel name, "BUS-PORT[.PORT...]" ("1-3", "2-1.4"): digits,
// one dash, dots between ports. Checked before the name becomes a path under sysfs, so that
// nothing else ("..", "1-3/..", an interface's "1-3:1.0") is looked up there.
#pragma once

#include <cstddef>
#include <string_view>

namespace rarizoz::driver {

inline bool isUsbDeviceName(std::string_view name) {
    const std::size_t dash = name.find('-');
    return dash != std::string_view::npos && dash > 0 && dash + 1 < name.size() &&
           name.find_first_not_of("0123456789-.") == std::string_view::npos &&
           name.find('-', dash + 1) == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.back() != '.';
}

} // namespace rarizoz::driver

// Whether the running kernel's ftdi_sio takes a device by its own table, as the kernel's
// module loading decides it: some interface's modalias matches one of ftdi_sio's aliases in
// modules.alias or, where the driver is built in, modules.builtin.alias. What new_id has
// told the driver since the boot (--bind) is not in these files and not in this answer.
#pragma once

#include "driver/usb_modalias.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::driver {

struct Takes {
    // The bInterfaceNumbers it takes, in order: fewer than the device has where the entries
    // for the pair name one interface.
    std::vector<int> interfaces;
};

struct DoesNotTake {
    bool driverListed = true; // false: no alias names ftdi_sio, this kernel has no ftdi_sio
};

struct CannotTell {
    enum class Reason {
        NoSuchFile, // no modules.alias (and no modules.builtin.alias that lists ftdi_sio)
        Unreadable, // one of them is there but cannot be read: error says why
    };
    Reason reason = Reason::NoSuchFile;
    std::filesystem::path path;
    int error = 0; // errno
};

using KernelTakes = std::variant<Takes, DoesNotTake, CannotTell>;

inline constexpr const char* kModulesAlias = "modules.alias";
inline constexpr const char* kModulesBuiltinAlias = "modules.builtin.alias";

// One alias file as it was read.
struct AliasFile {
    enum class State { Read, Missing, Unreadable };
    State state = State::Missing;
    std::filesystem::path path;
    int error = 0;    // errno, for Unreadable
    std::string text; // for Read
};

// Reads a regular file of at most 64 MiB, far above any kernel's (a few MiB); a larger one,
// a folder or another kind of file is Unreadable (EFBIG, EISDIR, EINVAL).
AliasFile readAliasFile(const std::filesystem::path& file);

// The answer from the two files as read. Pure.
KernelTakes answerFromAliasFiles(const AliasFile& modules, const AliasFile& builtin,
                                 std::span<const UsbInterfaceIds> interfaces);

// Reads MODULES/modules.alias and MODULES/modules.builtin.alias, MODULES being the kernel's
// module folder (system_root.hpp: modulesDirectory()).
KernelTakes ftdiSioTakes(const std::filesystem::path& modules,
                         std::span<const UsbInterfaceIds> interfaces);

} // namespace rarizoz::driver

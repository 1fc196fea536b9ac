// The rule files `rarizoz --bind` writes into the udev rules folder, and takes away again.
// A file of our name that does not carry our marker is someone else's and is never touched.
#pragma once

#include "driver/usb_pair.hpp"

#include <filesystem>
#include <optional>

namespace rarizoz::driver {

enum class RuleState {
    Missing,    // no file of our name for the pair
    Ours,       // our rule for the pair
    Foreign,    // a file of our name without our marker
    Unreadable, // there, but it cannot be read (error says why)
};

struct RuleLook {
    RuleState state = RuleState::Missing;
    std::filesystem::path path;
    int error = 0;
};

RuleLook lookAtRule(const std::filesystem::path& directory, UsbPair pair);

struct RuleFileError {
    enum class Step { Create, Write, Sync, Place, Remove };
    Step step;
    int error; // errno
    std::filesystem::path path;
};

// Writes the rule under a temporary name (which udev does not read), mode 0644, synced, and
// then links it in under its own name, which must not exist yet. Nothing is left behind when
// it fails.
std::optional<RuleFileError> installRule(const std::filesystem::path& directory, UsbPair pair);

// Takes away our rule for the pair; the caller has looked that it is ours.
std::optional<RuleFileError> removeRule(const std::filesystem::path& directory, UsbPair pair);

} // namespace rarizoz::driver

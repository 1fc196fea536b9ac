// Where backups of EEPROM images are kept: the user's state directory of the
// XDG base directory rules, $XDG_STATE_HOME/rarizoz/backups, by default
// ~/.local/state/rarizoz/backups.
#pragma once

#include <filesystem>
#include <optional>

namespace rarizoz::backup {

// Pure: from the two variables' values (null when unset). A value of
// XDG_STATE_HOME that is empty or not absolute is ignored, as the XDG rules
// ask; without it and without a home there is no folder.
std::optional<std::filesystem::path> backupFolder(const char* xdgStateHome, const char* home);

// The same from this process's environment.
std::optional<std::filesystem::path> backupFolderFromEnvironment();

} // namespace rarizoz::backup

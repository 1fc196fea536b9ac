#include "backup/backup_folder.hpp"

#include <cstdlib>

namespace rarizoz::backup {

std::optional<std::filesystem::path> backupFolder(const char* xdgStateHome, const char* home) {
    std::filesystem::path state;
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
        state = xdgStateHome;
    } else if (home != nullptr && home[0] == '/') {
        state = std::filesystem::path(home) / ".local" / "state";
    } else {
        return std::nullopt;
    }
    return state / "rarizoz" / "backups";
}

std::optional<std::filesystem::path> backupFolderFromEnvironment() {
    return backupFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

} // namespace rarizoz::backup

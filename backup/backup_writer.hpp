// Stores one backup of an EEPROM image, atomically and without replacing any
// file: the bytes go to a temporary file in the backup folder, which is
// synced and then linked in under its final name (link() fails rather than
// replace, unlike rename()); the temporary name is removed and the folder
// synced. A crash therefore leaves either no backup or a whole one under its
// final name, never a part of one. The file has mode 0600; missing folders
// are made with mode 0700.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace rarizoz::backup {

struct BackupImage {
    std::string_view serial;   // as the device list shows it
    std::string_view chipType; // e.g. "FT232R"
    std::span<const std::uint8_t> bytes;
};

enum class BackupStep {
    NoFolder,      // neither XDG_STATE_HOME nor HOME names a folder
    Folder,        // the folder could not be made or is no folder
    TemporaryFile, // no file could be made in it
    Write,
    Sync,
    Link,       // no final name could be linked (nothing is left behind)
    SyncFolder, // the backup is in place, but its name may not survive a crash
};

struct BackupFailure {
    BackupStep step = BackupStep::NoFolder;
    int error = 0; // errno
    std::filesystem::path path;
};

using BackupResult = std::variant<std::filesystem::path, BackupFailure>;

// The call that puts the synced temporary file under its final name. A
// parameter so that a test can make this one step fail; everything else is
// the plain system call.
using LinkCall = int (*)(const char* existing, const char* name);

BackupResult storeBackup(const std::filesystem::path& folder, const BackupImage& image,
                         std::chrono::system_clock::time_point at, LinkCall link = &::link);

// In the folder of backupFolderFromEnvironment(), at the current time.
BackupResult storeBackup(const BackupImage& image);

// One line for standard error, German, without the line end.
std::string failureText(const BackupFailure& failure);

} // namespace rarizoz::backup

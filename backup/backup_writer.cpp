#include "backup/backup_writer.hpp"

#include "backup/backup_folder.hpp"
#include "backup/backup_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace rarizoz::backup {

namespace {

// Backups of one chip within one second; more means something else is wrong.
constexpr unsigned kMaxAttempts = 1000;

BackupFailure failed(BackupStep step, const std::filesystem::path& path) {
    return BackupFailure{step, errno, path};
}

// Makes every missing folder of the path with mode 0700.
std::optional<BackupFailure> makeFolder(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            return failed(BackupStep::Folder, prefix);
        }
        struct stat info {};
        if (::stat(prefix.c_str(), &info) != 0) {
            return failed(BackupStep::Folder, prefix);
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return failed(BackupStep::Folder, prefix);
        }
    }
    return std::nullopt;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary file, written and synced; its name in `temporary`.
std::optional<BackupFailure> writeTemporary(const std::filesystem::path& folder,
                                            const std::string& finalName,
                                            std::span<const std::uint8_t> bytes,
                                            std::filesystem::path& temporary) {
    std::string pattern = (folder / ("." + finalName + ".XXXXXX")).string();
    // mkostemp makes the file with mode 0600, whatever the umask.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return failed(BackupStep::TemporaryFile, folder);
    }
    temporary = pattern;
    std::optional<BackupFailure> failure;
    if (!writeAll(fd, bytes)) {
        failure = failed(BackupStep::Write, temporary);
    } else if (::fsync(fd) != 0) {
        failure = failed(BackupStep::Sync, temporary);
    }
    if (::close(fd) != 0 && !failure) {
        failure = failed(BackupStep::Write, temporary);
    }
    return failure;
}

std::optional<BackupFailure> syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failed(BackupStep::SyncFolder, folder);
    }
    std::optional<BackupFailure> failure;
    if (::fsync(fd) != 0) {
        failure = failed(BackupStep::SyncFolder, folder);
    }
    ::close(fd);
    return failure;
}

} // namespace

BackupResult storeBackup(const std::filesystem::path& folder, const BackupImage& image,
                         std::chrono::system_clock::time_point at, LinkCall link) {
    if (std::optional<BackupFailure> failure = makeFolder(folder)) {
        return *failure;
    }
    std::filesystem::path temporary;
    const std::string firstName = backupFileName(image.serial, image.chipType, at);
    if (std::optional<BackupFailure> failure =
            writeTemporary(folder, firstName, image.bytes, temporary)) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        return *failure;
    }

    std::filesystem::path stored;
    int linkError = EEXIST;
    for (unsigned attempt = 1; attempt <= kMaxAttempts && linkError == EEXIST; ++attempt) {
        const std::filesystem::path name =
            folder / backupFileName(image.serial, image.chipType, at, attempt);
        if (link(temporary.c_str(), name.c_str()) == 0) {
            stored = name;
            break;
        }
        linkError = errno;
    }
    if (stored.empty()) {
        ::unlink(temporary.c_str());
        return BackupFailure{BackupStep::Link, linkError, folder / firstName};
    }
    // The backup is whole under its final name already; a temporary name left
    // behind would be harmless.
    ::unlink(temporary.c_str());
    if (std::optional<BackupFailure> failure = syncFolder(folder)) {
        return *failure;
    }
    return stored;
}

BackupResult storeBackup(const BackupImage& image) {
    const std::optional<std::filesystem::path> folder = backupFolderFromEnvironment();
    if (!folder) {
        return BackupFailure{BackupStep::NoFolder, 0, {}};
    }
    return storeBackup(*folder, image, std::chrono::system_clock::now());
}

std::string failureText(const BackupFailure& failure) {
    std::string text = "Keine Sicherung des EEPROM möglich: ";
    if (failure.step == BackupStep::NoFolder) {
        return text + "weder XDG_STATE_HOME noch HOME nennt einen Ordner";
    }
    text += failure.path.string();
    text += ": ";
    text += std::error_code(failure.error, std::generic_category()).message();
    if (failure.step == BackupStep::SyncFolder) {
        text += " (die Sicherung liegt dort, ist aber nicht sicher gespeichert)";
    }
    return text;
}

} // namespace rarizoz::backup

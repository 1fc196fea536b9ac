/*
 * Reads the two alias files into AliasFile values, then draws the answer from those values alone,
 * so the file system is touched only in the reading step. A match in either file settles the
 * answer, even if the other could not be read. Without a match, an unreadable file bars a "does
 * not take", since its lines might have held one.
 */
#include "driver/ftdi_sio_aliases.hpp"

#include "driver/module_aliases.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

namespace rarizoz::driver {

namespace {

constexpr const char* kFtdiSio = "ftdi_sio";
// 64 shifted left by 20 bits is 67,108,864 bytes; it bounds the memory that one file's text can
// take.
constexpr std::size_t kMaxAliasFileSize = std::size_t{64} << 20;

AliasFile unreadable(const std::filesystem::path& file, int error) {
    return AliasFile{AliasFile::State::Unreadable, file, error, {}};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

AliasFile readAliasFile(const std::filesystem::path& file) {
    // O_NONBLOCK: a FIFO in the file's place must not hang the command.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        // ENOTDIR counts as missing too: a parent in the path is not a folder, so the file cannot
        // be there.
        if (error == ENOENT || error == ENOTDIR) {
            return AliasFile{AliasFile::State::Missing, file, error, {}};
        }
        return unreadable(file, error);
    }
    struct stat status {};
    // Asks about the open descriptor and not the path, so the file checked is the very one read
    // below, even if the path is replaced in between.
    if (::fstat(fd.get(), &status) != 0) {
        return unreadable(file, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return unreadable(file, EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(file, EINVAL);
    }
    AliasFile read{AliasFile::State::Read, file, 0, {}};
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unreadable(file, errno);
        }
        if (got == 0) {
            return read;
        }
        // Tested before the append, on the bytes really read and not on st_size, so a file that
        // grows while it is read is stopped too. Exactly 64 MiB still passes.
        if (read.text.size() + static_cast<std::size_t>(got) > kMaxAliasFileSize) {
            return unreadable(file, EFBIG);
        }
        read.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

KernelTakes answerFromAliasFiles(const AliasFile& modules, const AliasFile& builtin,
                                 std::span<const UsbInterfaceIds> interfaces) {
    std::vector<int> taken;
    bool listed = false;
    for (const AliasFile* file : {&modules, &builtin}) {
        if (file->state != AliasFile::State::Read) {
            continue;
        }
        const std::vector<std::string> patterns = moduleAliases(file->text, kFtdiSio);
        // True once either file names ftdi_sio at all, whether or not a pattern fits this device.
        listed = listed || !patterns.empty();
        for (const UsbInterfaceIds& interface : interfaces) {
            const std::string modalias = usbModalias(interface);
            if (std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
                    return aliasMatches(pattern, modalias);
                })) {
                taken.push_back(interface.interfaceNumber);
            }
        }
    }
    if (!taken.empty()) {
        // An interface matched in both files is in the list twice: 0, 1, 0 becomes 0, 0, 1 and
        // then 0, 1.
        std::sort(taken.begin(), taken.end());
        taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
        return Takes{taken};
    }
    // Reached only without a match. Where both files are unreadable, the error of modules.alias is
    // the one told.
    for (const AliasFile* file : {&modules, &builtin}) {
        if (file->state == AliasFile::State::Unreadable) {
            return CannotTell{CannotTell::Reason::Unreadable, file->path, file->error};
        }
    }
    // Without modules.alias only a built-in ftdi_sio's own lines tell that it does not.
    if (modules.state == AliasFile::State::Read || listed) {
        return DoesNotTake{listed};
    }
    // Here modules.alias is missing and no built-in line names ftdi_sio, so neither answer has a
    // ground.
    return CannotTell{CannotTell::Reason::NoSuchFile, modules.path, modules.error};
}

KernelTakes ftdiSioTakes(const std::filesystem::path& modules,
                         std::span<const UsbInterfaceIds> interfaces) {
    return answerFromAliasFiles(readAliasFile(modules / kModulesAlias),
                                readAliasFile(modules / kModulesBuiltinAlias), interfaces);
}

} // namespace rarizoz::driver

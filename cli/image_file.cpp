#include "cli/image_file.hpp"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace rarizoz::cli {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

ImageFileFailure::Kind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return ImageFileFailure::Kind::Directory;
    }
    if (S_ISFIFO(mode)) {
        return ImageFileFailure::Kind::Fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return ImageFileFailure::Kind::Device;
    }
    if (S_ISSOCK(mode)) {
        return ImageFileFailure::Kind::Socket;
    }
    return ImageFileFailure::Kind::Other;
}

} // namespace

ImageFileResult readImageFile(const QString& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return ImageFileFailure{ImageFileFailure::Kind::Open, errno, 0};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return ImageFileFailure{ImageFileFailure::Kind::Read, errno, 0};
    }
    if (!S_ISREG(info.st_mode)) {
        return ImageFileFailure{kindOf(info.st_mode), 0, 0};
    }
    if (info.st_size > kMaxImageFileSize) {
        return ImageFileFailure{ImageFileFailure::Kind::TooLarge, 0,
                                static_cast<std::int64_t>(info.st_size)};
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[kMaxImageFileSize + 1];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ImageFileFailure{ImageFileFailure::Kind::Read, errno, 0};
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
        // A file that grew since the look at it.
        if (static_cast<std::int64_t>(bytes.size()) > kMaxImageFileSize) {
            return ImageFileFailure{ImageFileFailure::Kind::TooLarge, 0,
                                    static_cast<std::int64_t>(bytes.size())};
        }
    }
}

QString imageFileFailureText(const QString& path, const ImageFileFailure& failure) {
    const QString head = path + QStringLiteral(": ");
    switch (failure.kind) {
    case ImageFileFailure::Kind::Open:
    case ImageFileFailure::Kind::Read:
        return head + QString::fromStdString(
                          std::error_code(failure.error, std::generic_category()).message());
    case ImageFileFailure::Kind::Directory:
        return head + QStringLiteral("ein Ordner, keine Datei");
    case ImageFileFailure::Kind::Fifo:
        return head + QStringLiteral("eine FIFO, keine Datei");
    case ImageFileFailure::Kind::Device:
        return head + QStringLiteral("eine Gerätedatei, keine Datei");
    case ImageFileFailure::Kind::Socket:
        return head + QStringLiteral("ein Socket, keine Datei");
    case ImageFileFailure::Kind::Other:
        return head + QStringLiteral("keine gewöhnliche Datei");
    case ImageFileFailure::Kind::TooLarge:
        return head + QStringLiteral("%1 Bytes, größer als jedes EEPROM").arg(failure.size);
    }
    return head;
}

} // namespace rarizoz::cli

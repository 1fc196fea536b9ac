#include "tools/emulator/driver_id_files.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace rarizoz::emulator {

namespace {

constexpr std::array<DriverIdFile, 3> kFiles{DriverIdFile::NewId, DriverIdFile::RemoveId,
                                             DriverIdFile::UsbRemoveId};

// A writer closed the file, or moved one into its place.
constexpr std::uint32_t kWritten = IN_CLOSE_WRITE | IN_MOVED_TO;

// The kernel takes at most a page in one write to a sysfs file.
constexpr std::size_t kMaxWrite = 4096;

void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string readBounded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(kMaxWrite, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

DriverIdFiles::DriverIdFiles(std::string root, DriverIdTable& table, std::function<void()> attach)
    : root_(std::move(root)), table_(table), attach_(std::move(attach)) {
    for (const DriverIdFile file : kFiles) {
        const std::filesystem::path path = root_ + std::string(driverIdFilePath(file));
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream(path, std::ios::trunc).close();
        if (error || !std::filesystem::is_regular_file(path)) {
            throw EmulatorError("cannot make the driver's file " + path.string());
        }
    }
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (const std::string_view folder : {kUsbDriverFolder, kSerialDriverFolder}) {
        const std::string path = root_ + std::string(folder);
        const int watch = inotify_ < 0 ? -1 : ::inotify_add_watch(inotify_, path.c_str(), kWritten);
        if (watch < 0 || wake_ < 0) {
            const std::string reason = std::strerror(errno);
            closeDescriptor(inotify_);
            closeDescriptor(wake_);
            throw EmulatorError("cannot watch " + path + ": " + reason);
        }
        folders_.emplace(watch, std::string(folder));
    }
    thread_ = std::thread([this] { watch(); });
}

DriverIdFiles::~DriverIdFiles() {
    const std::uint64_t stop = 1;
    if (::write(wake_, &stop, sizeof stop) != static_cast<ssize_t>(sizeof stop)) {
        std::fprintf(stderr, "rarizoz-emulator: cannot stop the driver's file watcher\n");
    }
    thread_.join();
    closeDescriptor(inotify_);
    closeDescriptor(wake_);
}

void DriverIdFiles::watch() {
    for (;;) {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "rarizoz-emulator: the driver's file watcher stopped: %s\n",
                         std::strerror(errno));
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        try {
            settle();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "rarizoz-emulator: %s\n", error.what());
        }
    }
}

std::vector<DriverIdFile> DriverIdFiles::closedFiles() {
    std::vector<DriverIdFile> files;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return files;
        }
        const auto size = static_cast<std::size_t>(n);
        for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += sizeof event + event.len;
            const auto folder = folders_.find(event.wd);
            if (folder == folders_.end() || (event.mask & kWritten) == 0 || event.len == 0 ||
                at > size) {
                continue;
            }
            const std::string path =
                folder->second + "/" + std::string(name, strnlen(name, event.len));
            for (const DriverIdFile file : kFiles) {
                if (driverIdFilePath(file) == path) {
                    files.push_back(file);
                }
            }
        }
    }
}

void DriverIdFiles::take(DriverIdFile file) {
    const std::string path = root_ + std::string(driverIdFilePath(file));
    const std::string text = readBounded(path);
    if (text.empty()) {
        return;
    }
    // As a sysfs file reads again: empty. A truncate is no close after a
    // write, so it is not noticed as one.
    if (::truncate(path.c_str(), 0) != 0) {
        std::fprintf(stderr, "rarizoz-emulator: cannot empty %s: %s\n", path.c_str(),
                     std::strerror(errno));
    }
    for (std::string& line : writtenLines(text)) {
        const std::optional<UsbId> id = parseDriverIdLine(line);
        writes_.push_back({file, std::move(line)});
        if (!id) {
            continue;
        }
        if (file == DriverIdFile::NewId) {
            table_.add(*id);
            attach_();
        } else {
            table_.remove(*id);
        }
    }
}

void DriverIdFiles::takeClosed() {
    for (const DriverIdFile file : closedFiles()) {
        take(file);
    }
}

void DriverIdFiles::settle() {
    std::lock_guard lock(mutex_);
    takeClosed();
}

std::vector<DriverIdWrite> DriverIdFiles::writes() {
    std::lock_guard lock(mutex_);
    takeClosed();
    return writes_;
}

} // namespace rarizoz::emulator

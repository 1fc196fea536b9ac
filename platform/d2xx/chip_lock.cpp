#include "platform/d2xx/chip_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace rarizoz::d2xx {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

} // namespace

std::variant<ChipLock, ChipLock::Failure> ChipLock::take(const std::string& node,
                                                         std::chrono::milliseconds wait) {
    if (node.empty()) {
        return Failure::Gone;
    }
    const int fd = ::open(node.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Failure::Gone;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return ChipLock(fd);
        }
        if (errno != EINTR) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return Failure::Busy;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }
}

ChipLock::ChipLock(ChipLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

ChipLock::~ChipLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace rarizoz::d2xx

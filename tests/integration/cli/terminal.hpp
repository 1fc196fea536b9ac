// A pseudo terminal for the binary's standard input, and a wait for the binary to ask on it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace rarizoz::emulator {

// A pseudo terminal whose far end the test types into.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo terminal");
        }
        path_ = ::ptsname(master_);
        // Held open, so that what is typed waits for the reader.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        ::close(slave_);
        ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(const std::string& text) {
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Waits until the process waits for its answer: blocked in a read of its standard input, as
// the kernel shows in /proc/PID/syscall. False when it does not come to that within a minute.
inline bool waitsForAnswer(int pid) {
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
        std::string line;
        if (!std::getline(syscall, line)) {
            return false; // the process has ended
        }
        if (line.rfind(reading, 0) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace rarizoz::emulator

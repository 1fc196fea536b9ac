#include "tools/emulator/launcher/run_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace rarizoz::emulator::launcher {

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr int kImageFileFailed = 1;

void report(const std::string& message) {
    std::fprintf(stderr, "rarizoz-emulator: %s\n", message.c_str());
}

// The preload first, then whatever the caller preloads already (without a
// second copy of umockdev's).
std::string childPreload() {
    std::string preload = kPreload;
    const char* existing = std::getenv("LD_PRELOAD");
    if (existing == nullptr) {
        return preload;
    }
    std::string list = existing;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find_first_of(": ", start);
        const std::string entry =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!entry.empty() && entry.find("libumockdev-preload") == std::string::npos) {
            preload += ":" + entry;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return preload;
}

std::vector<std::string> childEnvironment(const std::string& umockdevDir) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.rfind("LD_PRELOAD=", 0) == 0 || text.rfind("UMOCKDEV_DIR=", 0) == 0) {
            continue;
        }
        env.emplace_back(text);
    }
    env.push_back("LD_PRELOAD=" + childPreload());
    env.push_back("UMOCKDEV_DIR=" + umockdevDir);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

class ControlFifo {
public:
    explicit ControlFifo(std::filesystem::path path) : path_(std::move(path)) {}
    ~ControlFifo() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (made_) {
            ::unlink(path_.c_str());
        }
    }
    ControlFifo(const ControlFifo&) = delete;
    ControlFifo& operator=(const ControlFifo&) = delete;

    bool open() {
        if (::mkfifo(path_.c_str(), 0600) != 0) {
            report("cannot make the control FIFO " + path_.string() + ": " + std::strerror(errno));
            return false;
        }
        made_ = true;
        // Opened for writing too, so that a writer closing it never gives EOF.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            report("cannot open the control FIFO " + path_.string() + ": " + std::strerror(errno));
            return false;
        }
        return true;
    }

    int fd() const { return fd_; }

    // Complete lines read so far.
    std::vector<std::string> readLines() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                pending_.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        std::vector<std::string> lines;
        std::size_t newline;
        while ((newline = pending_.find('\n')) != std::string::npos) {
            lines.push_back(pending_.substr(0, newline));
            pending_.erase(0, newline + 1);
        }
        return lines;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool made_ = false;
    std::string pending_;
};

// `forgetful`: the files of the --forgetful-chip chips, which forget a write at every plug.
void obey(Bus& bus, const std::string& text, const std::set<std::filesystem::path>& forgetful) {
    const auto line = parseControlLine(text);
    if (const auto* plug = std::get_if<PlugLine>(&line)) {
        try {
            bus.plug(plug->chip.model, plug->chip.file)
                .setWritesForgotten(forgetful.count(plug->chip.file) > 0);
        } catch (const EmulatorError& error) {
            report(error.what());
        }
    } else if (const auto* unplug = std::get_if<UnplugLine>(&line)) {
        if (Chip* chip = bus.find(unplug->file)) {
            bus.unplug(*chip);
        } else {
            report("no chip is served from " + unplug->file.string());
        }
    } else if (const auto* bad = std::get_if<BadLine>(&line)) {
        report(bad->message + ": '" + text + "' ignored");
    }
}

int exitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return 1;
}

class SignalMask {
public:
    SignalMask() {
        sigemptyset(&handled_);
        for (const int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&handled_, signal);
        }
        pthread_sigmask(SIG_BLOCK, &handled_, &original_);
    }
    ~SignalMask() { pthread_sigmask(SIG_SETMASK, &original_, nullptr); }
    SignalMask(const SignalMask&) = delete;
    SignalMask& operator=(const SignalMask&) = delete;

    const sigset_t& handled() const { return handled_; }
    const sigset_t& original() const { return original_; }

private:
    sigset_t handled_;
    sigset_t original_;
};

pid_t spawn(const std::vector<std::string>& command, const SignalMask& mask,
            const std::string& umockdevDir) {
    std::vector<std::string> argv = command;
    std::vector<std::string> env = childEnvironment(umockdevDir);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &mask.original());
    posix_spawnattr_setsigdefault(&attributes, &mask.handled());
    pid_t child = -1;
    const int error = posix_spawnp(&child, argvPointers[0], nullptr, &attributes,
                                   argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        report("cannot run " + command.front() + ": " + std::strerror(error));
        return -1;
    }
    return child;
}

} // namespace

bool underPreload() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void reexecUnderPreload(char** argv) {
    ::setenv("LD_PRELOAD", childPreload().c_str(), 1);
    // A bus this process inherits from its parent is not the one it serves.
    ::unsetenv("UMOCKDEV_DIR");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime must not insist on coming first in the preload list.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? asan : "";
    if (options.find("verify_asan_link_order") == std::string::npos) {
        options += std::string(options.empty() ? "" : ":") + "verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
#endif
    ::execv("/proc/self/exe", argv);
    report(std::string("cannot restart under the umockdev preload: ") + std::strerror(errno));
}

int runCommand(const RunCommand& run) {
    // Blocked before the bus starts umockdev's worker thread, so that the
    // signals reach only the signalfd below.
    SignalMask mask;
    std::unique_ptr<Bus> bus;
    try {
        bus = std::make_unique<Bus>();
    } catch (const EmulatorError& error) {
        report(error.what());
        return 1;
    }
    for (const auto& chip : run.chips) {
        try {
            bus->plug(chip.model, chip.file).setWritesForgotten(chip.forgetsWrites);
        } catch (const EmulatorError& error) {
            report(error.what());
            return 2;
        }
    }
    std::set<std::filesystem::path> forgetful;
    for (const auto& chip : run.chips) {
        if (chip.forgetsWrites) {
            forgetful.insert(chip.file);
        }
    }
    std::optional<ControlFifo> fifo;
    if (run.control) {
        fifo.emplace(*run.control);
        if (!fifo->open()) {
            return 1;
        }
    }

    const int signals = ::signalfd(-1, &mask.handled(), SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        report(std::string("cannot watch signals: ") + std::strerror(errno));
        return 1;
    }
    const pid_t child = spawn(run.command, mask, bus->rootDirectory());
    if (child < 0) {
        ::close(signals);
        return 127;
    }

    int status = 0;
    for (bool running = true; running;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {fifo ? fifo->fd() : -1, POLLIN, 0}};
        if (::poll(fds, fifo ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            report(std::string("poll failed: ") + std::strerror(errno));
            ::kill(child, SIGTERM);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (info.ssi_signo != SIGCHLD) {
                ::kill(child, static_cast<int>(info.ssi_signo));
            }
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            running = false;
            break;
        }
        if (fifo && (fds[1].revents & POLLIN)) {
            for (const auto& line : fifo->readLines()) {
                obey(*bus, line, forgetful);
            }
        }
    }
    ::close(signals);
    const int commandStatus = exitStatus(status);
    // A test that trusts the run must not pass on a write that was never
    // stored.
    const std::vector<std::filesystem::path> failed = bus->failedImageFiles();
    for (const auto& file : failed) {
        report("the EEPROM image " + file.string() +
               " could not be written; the chip refused those writes");
    }
    return failed.empty() || commandStatus != 0 ? commandStatus : kImageFileFailed;
}

} // namespace rarizoz::emulator::launcher

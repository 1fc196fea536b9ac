#include "tools/emulator/testbed.hpp"

#include "tools/emulator/emulator.hpp"

#include <glob.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rarizoz::emulator {

namespace {

constexpr bool kUmockdevRemoveSendsUevent = RARIZOZ_UMOCKDEV_REMOVE_SENDS_UEVENT;

// How long a listener may leave its queue full before it misses a uevent: a
// reader on another thread or process takes its events long before.
constexpr int kListenerGuardMs = 2000;

// Whether the listening socket at path can take one more datagram, waiting
// at most timeoutMs: a unix datagram socket connected to it polls writable
// while the listener's queue has room. One that takes no connection any more
// counts as taking it; umockdev forgets such a listener itself.
bool listenerTakes(const std::string& path, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return true;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return true;
    }
    bool takes = true;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd writable{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&writable, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        takes = ready > 0 && (writable.revents & POLLOUT) != 0;
    }
    ::close(fd);
    return takes;
}

// umockdev's message, and the error freed.
std::string takeMessage(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

} // namespace

// umockdev's sender finds the listeners by their names, <root>/eventN: for
// one uevent, the full ones go by another name.
class Testbed::HiddenListeners {
public:
    explicit HiddenListeners(std::vector<std::string> paths) {
        for (std::string& path : paths) {
            if (::rename(path.c_str(), hidden(path).c_str()) == 0) {
                paths_.push_back(std::move(path));
            }
        }
    }
    ~HiddenListeners() {
        for (const std::string& path : paths_) {
            ::rename(hidden(path).c_str(), path.c_str());
        }
    }
    HiddenListeners(const HiddenListeners&) = delete;
    HiddenListeners& operator=(const HiddenListeners&) = delete;

private:
    static std::string hidden(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return path.substr(0, slash + 1) + ".full-" + path.substr(slash + 1);
    }

    std::vector<std::string> paths_;
};

Testbed::Testbed() : testbed_(umockdev_testbed_new()) {
    if (testbed_ == nullptr) {
        throw EmulatorError("cannot create the umockdev testbed");
    }
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
}

Testbed::~Testbed() {
    g_object_unref(testbed_);
}

std::vector<std::string> Testbed::fullListeners(const std::string& event) {
    std::vector<std::string> full;
    std::set<std::string> stalled;
    glob_t found{};
    if (::glob((root_ + "/event[0-9]*").c_str(), 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string path = found.gl_pathv[i];
            const bool wasStalled = stalled_.count(path) != 0;
            if (listenerTakes(path, wasStalled ? 0 : kListenerGuardMs)) {
                continue;
            }
            if (!wasStalled) {
                std::fprintf(stderr,
                             "rarizoz-emulator: the uevent listener %s reads no more; it misses "
                             "uevents while its queue is full, from %s on\n",
                             path.c_str(), event.c_str());
            }
            stalled.insert(path);
            full.push_back(path);
        }
    }
    globfree(&found);
    stalled_ = std::move(stalled);
    return full;
}

void Testbed::add(const std::string& paragraph, const std::string& sysfsPath) {
    const HiddenListeners full(fullListeners("add of " + sysfsPath));
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, paragraph.c_str(), &error)) {
        throw EmulatorError("cannot add " + sysfsPath + ": " + takeMessage(error));
    }
}

void Testbed::uevent(const std::string& sysfsPath, const char* action) {
    const HiddenListeners full(fullListeners(std::string(action) + " of " + sysfsPath));
    umockdev_testbed_uevent(testbed_, sysfsPath.c_str(), action);
}

void Testbed::remove(const std::string& sysfsPath) {
    const HiddenListeners full(fullListeners("remove of " + sysfsPath));
    if constexpr (!kUmockdevRemoveSendsUevent) {
        umockdev_testbed_uevent(testbed_, sysfsPath.c_str(), "remove");
    }
    umockdev_testbed_remove_device(testbed_, sysfsPath.c_str());
}

void Testbed::attachIoctl(const std::string& node, UMockdevIoctlBase* handler) {
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler, &error)) {
        throw EmulatorError("cannot serve " + node + ": " + takeMessage(error));
    }
}

void Testbed::detachIoctl(const std::string& node) {
    umockdev_testbed_detach_ioctl(testbed_, node.c_str(), nullptr);
}

} // namespace rarizoz::emulator

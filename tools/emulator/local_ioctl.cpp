#include "tools/emulator/local_ioctl.hpp"

#include "tools/emulator/usbdevfs_handler.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace rarizoz::emulator {

namespace {

// A file as its descriptors see it. The testbed's node files are plain files
// (which the preload shows as character devices), so device and inode tell
// them apart while they exist.
using NodeId = std::pair<dev_t, ino_t>;

// Straight to the kernel: the preload's fstat() costs more than the URB.
std::optional<NodeId> nodeOf(int directory, const char* path, int flags) {
    struct stat status {};
    if (::syscall(SYS_newfstatat, directory, path, &status, flags) != 0) {
        return std::nullopt;
    }
    return NodeId{status.st_dev, status.st_ino};
}

std::optional<NodeId> nodeOf(int fd) {
    return nodeOf(fd, "", AT_EMPTY_PATH);
}

struct LocalDescriptor {
    NodeId node;
    std::shared_ptr<UsbdevfsHandler> handler;
};

struct Registry {
    std::mutex mutex;
    // The chips on the bus, by their node file.
    std::map<NodeId, std::shared_ptr<UsbdevfsHandler>> nodes;
    // The descriptors that have sent a URB, with the chip they were opened on.
    std::map<int, LocalDescriptor> descriptors;
};

// The descriptors' count lets close() pass without a lock while there are none.
std::atomic<std::size_t> descriptorCount{0};

// Never destroyed: close() may come from another library's exit handler.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

// The handler for a URB call on fd, or null when fd is not on an emulated chip.
std::shared_ptr<UsbdevfsHandler> handlerFor(int fd) {
    const std::optional<NodeId> node = nodeOf(fd);
    if (!node) {
        return nullptr;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (const auto it = r.descriptors.find(fd); it != r.descriptors.end()) {
        if (it->second.node == *node) {
            return it->second.handler;
        }
        // fd was closed behind close()'s back and now names another file.
        r.descriptors.erase(it);
        descriptorCount.store(r.descriptors.size());
    }
    const auto chip = r.nodes.find(*node);
    if (chip == r.nodes.end()) {
        return nullptr;
    }
    r.descriptors.emplace(fd, LocalDescriptor{*node, chip->second});
    descriptorCount.store(r.descriptors.size());
    return chip->second;
}

void forgetDescriptor(int fd) {
    if (descriptorCount.load() == 0) {
        return;
    }
    std::shared_ptr<UsbdevfsHandler> handler;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        const auto it = r.descriptors.find(fd);
        if (it == r.descriptors.end()) {
            return;
        }
        handler = std::move(it->second.handler);
        r.descriptors.erase(it);
        descriptorCount.store(r.descriptors.size());
    }
    handler->closeLocal(fd);
}

std::optional<int> answerLocally(int fd, unsigned long request, void* arg) {
    if (request != USBDEVFS_SUBMITURB && request != USBDEVFS_REAPURB &&
        request != USBDEVFS_REAPURBNDELAY) {
        return std::nullopt;
    }
    const std::shared_ptr<UsbdevfsHandler> handler = handlerFor(fd);
    if (!handler) {
        return std::nullopt;
    }
    std::optional<UsbdevfsHandler::Reply> reply;
    if (request == USBDEVFS_SUBMITURB) {
        if (arg == nullptr) {
            errno = EFAULT;
            return -1;
        }
        reply = handler->submitLocal(fd, *static_cast<usbdevfs_urb*>(arg));
    } else {
        reply = handler->reapLocal(fd, static_cast<void**>(arg));
    }
    if (!reply) {
        return std::nullopt;
    }
    if (reply->result < 0) {
        errno = reply->error;
    }
    return static_cast<int>(reply->result);
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void registerLocalNode(const std::filesystem::path& nodeFile,
                       const std::shared_ptr<UsbdevfsHandler>& handler) {
    const std::optional<NodeId> node = nodeOf(AT_FDCWD, nodeFile.c_str(), 0);
    if (!node) {
        return; // its descriptors go through umockdev
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.nodes[*node] = handler;
}

void unregisterLocalNode(const UsbdevfsHandler& handler) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    std::erase_if(r.nodes,
                  [&handler](const auto& entry) { return entry.second.get() == &handler; });
}

} // namespace rarizoz::emulator

// In the executable, these come before the preload's and libc's in every
// library's lookup.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (const std::optional<int> answered = rarizoz::emulator::answerLocally(fd, request, arg)) {
        return *answered;
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const Ioctl nextIoctl = rarizoz::emulator::next<Ioctl>("ioctl");
    return nextIoctl(fd, request, arg);
}

extern "C" int close(int fd) {
    rarizoz::emulator::forgetDescriptor(fd);
    using Close = int (*)(int);
    static const Close nextClose = rarizoz::emulator::next<Close>("close");
    return nextClose(fd);
}

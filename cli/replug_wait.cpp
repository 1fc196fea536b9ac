#include "cli/replug_wait.hpp"

#include "cli/binding_steps.hpp"
#include "cli/console.hpp"
#include "cli/kernel_takes.hpp"
#include "cli/replug_report.hpp"
#include "driver/replug_verdict.hpp"
#include "driver/system_root.hpp"
#include "driver/usb_device_files.hpp"
#include "platform/d2xx/little_endian.hpp"
#include "platform/winapi/device_events.hpp"
#include "platform/winapi/device_monitor.hpp"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rarizoz::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the kernel is given to bind the channels once the chip is back: udev may still
// load ftdi_sio, and each channel's port comes after its interface.
constexpr std::chrono::milliseconds kBindingSettles{4000};
constexpr std::chrono::milliseconds kBindingLook{100};

struct UdevUnref {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

struct UsbEvent {
    bool added = false; // else removed
    std::string name;   // the kernel's name of the device: "1-1"
};

// A udev monitor on USB devices, as the window listens (platform/winapi), read by poll().
class UsbEvents {
public:
    bool open() {
        context_.reset(udev_new());
        if (!context_) {
            return false;
        }
        const char* source =
            winapi::udevSourceName(winapi::udevSourceFor(winapi::udevDaemonRuns()));
        monitor_.reset(udev_monitor_new_from_netlink(context_.get(), source));
        return monitor_ &&
               udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb",
                                                               "usb_device") >= 0 &&
               udev_monitor_enable_receiving(monitor_.get()) >= 0;
    }
    int fd() const { return udev_monitor_get_fd(monitor_.get()); }

    // Every arrival and removal of a USB device waiting; the filter is not applied
    // everywhere (umockdev), so the kind is checked here too.
    std::vector<UsbEvent> take() {
        std::vector<UsbEvent> events;
        while (const std::unique_ptr<udev_device, UdevUnref> device{
            udev_monitor_receive_device(monitor_.get())}) {
            const char* subsystem = udev_device_get_subsystem(device.get());
            const char* devtype = udev_device_get_devtype(device.get());
            const char* action = udev_device_get_action(device.get());
            const char* name = udev_device_get_sysname(device.get());
            if (subsystem == nullptr || devtype == nullptr || action == nullptr ||
                name == nullptr || std::strcmp(subsystem, "usb") != 0 ||
                std::strcmp(devtype, "usb_device") != 0) {
                continue;
            }
            if (const auto event = winapi::deviceEventOf(action)) {
                events.push_back({*event == winapi::DBT_DEVICEARRIVAL, name});
            }
        }
        return events;
    }

private:
    std::unique_ptr<udev, UdevUnref> context_;
    std::unique_ptr<udev_monitor, UdevUnref> monitor_;
};

// Ctrl+C during the wait: a byte in a pipe that poll() watches, whichever thread the signal
// reaches. The program's own handling comes back afterwards.
int interruptPipe[2] = {-1, -1};

void onInterrupt(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

class InterruptWatch {
public:
    InterruptWatch() {
        if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptWatch() {
        if (installed_) {
            ::sigaction(SIGINT, &previous_, nullptr);
        }
        for (int& end : interruptPipe) {
            if (end >= 0) {
                ::close(end);
                end = -1;
            }
        }
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    int fd() const { return interruptPipe[0]; }

private:
    bool installed_ = false;
    struct sigaction previous_ {};
};

int millisecondsUntil(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until one of the two is readable or `end` has come: which woke it.
enum class Woken { Time, Monitor, Interrupt };
Woken pollUntil(int monitor, int interrupt, Clock::time_point end) {
    for (;;) {
        pollfd fds[2] = {{monitor, POLLIN, 0}, {interrupt, POLLIN, 0}};
        const int ready = ::poll(fds, 2, millisecondsUntil(end));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return Woken::Time;
        }
        return (fds[1].revents & POLLIN) != 0 ? Woken::Interrupt : Woken::Monitor;
    }
}

// The channels once their binding settled, or as they are when the time is up.
std::vector<driver::InterfaceDriver> settledChannels(const fs::path& sysfs, const std::string& name,
                                                     int channels, int interrupt) {
    const Clock::time_point end = Clock::now() + kBindingSettles;
    for (;;) {
        std::vector<driver::InterfaceDriver> interfaces =
            driver::interfaceDrivers(sysfs, name).value_or(std::vector<driver::InterfaceDriver>{});
        if (driver::bindingSettled(interfaces, channels) || Clock::now() >= end) {
            return interfaces;
        }
        const Clock::time_point next = std::min(end, Clock::now() + kBindingLook);
        if (pollUntil(-1, interrupt, next) == Woken::Interrupt) {
            return interfaces;
        }
    }
}

struct Awaiting {
    driver::AwaitedChip chip;
    d2xx::ChipOnBus before;
    QString argument; // the chip as the commands take it
};

// The chip as it sits on the bus before the replug; nothing when it cannot be found there.
std::optional<Awaiting> awaitingFor(const WrittenChip& written, const fs::path& sysfs) {
    const std::optional<d2xx::ChipOnBus> onBus = findChip(written.name, Quiet::Yes);
    const std::optional<driver::UsbDeviceFiles> files =
        onBus ? driver::readUsbDeviceFiles(sysfs, onBus->portPath) : std::nullopt;
    if (!files) {
        return std::nullopt;
    }
    Awaiting awaiting{
        {onBus->portPath, std::nullopt, false, pairOf(*onBus), written.after}, *onBus, {}};
    if (written.serialStays) {
        awaiting.chip.serial = files->serial;
        awaiting.chip.bySerial =
            !files->serial.empty() && driver::devicesWithSerial(sysfs, files->serial).size() == 1;
    }
    awaiting.argument = awaiting.chip.bySerial
                            ? shellWord(QString::fromStdString(*awaiting.chip.serial))
                            : QStringLiteral("--port ") + QString::fromStdString(onBus->portPath);
    return awaiting;
}

// A device arrived: the exit status when that ends the wait (the chip, or two chips with its
// serial); nothing, with a line, for a device that is not the chip.
std::optional<ExitStatus> arrived(const Awaiting& awaiting, const std::string& name,
                                  const fs::path& sysfs, const CommandBackups& backups,
                                  int interrupt, ExitStatus status) {
    const std::optional<driver::UsbDeviceFiles> device = driver::readUsbDeviceFiles(sysfs, name);
    if (!device) {
        return std::nullopt;
    }
    const driver::Arrival arrival = driver::arrivalOf(awaiting.chip, *device);
    if (arrival != driver::Arrival::TheChip) {
        printOut(notTheChipLine(arrival, *device, awaiting.chip) + QLatin1Char('\n'));
        return std::nullopt;
    }
    if (awaiting.chip.bySerial) {
        const std::vector<std::string> carriers = driver::devicesWithSerial(sysfs, device->serial);
        if (carriers.size() > 1) {
            printOut(twoChipsLine(QString::fromStdString(device->serial), carriers) +
                     QLatin1Char('\n'));
            return status;
        }
    }
    const int channels = awaiting.before.channels;
    const std::vector<driver::InterfaceDriver> interfaces =
        settledChannels(sysfs, device->name, channels, interrupt);
    const driver::KernelTakes takes = kernelTakes(awaiting.before, awaiting.chip.after);
    const std::optional<QString> backup = backups.storedPath();
    const ReplugReport report = replugReport(
        {awaiting.chip, *device, interfaces, channels, takes, backup, awaiting.argument});
    printOut(report.text);
    return report.status;
}

} // namespace

driver::UsbPair pairInImage(std::span<const std::uint8_t> image) {
    if (image.size() < 6) {
        return {};
    }
    return {d2xx::readLe16(image, 2), d2xx::readLe16(image, 4)};
}

bool waitsForReplug(const Invocation& invocation) {
    return invocation.waitSeconds.has_value() || !invocation.yes;
}

ExitStatus awaitReplug(const WrittenChip& written, const Invocation& invocation,
                       const CommandBackups& backups, ExitStatus status) {
    if (status != kExitDone || !waitsForReplug(invocation)) {
        return status;
    }
    const fs::path sysfs = driver::sysfsDirectory();
    const std::optional<Awaiting> awaiting = awaitingFor(written, sysfs);
    if (!awaiting) {
        printOut(QStringLiteral("Wo der Chip am Bus steckt, lässt sich nicht sagen; rarizoz "
                                "--show sagt nach dem erneuten Anschliessen, was der Kernel "
                                "mit ihm tut.\n"));
        return status;
    }
    UsbEvents events;
    if (!events.open()) {
        printOut(QStringLiteral("udev lässt sich nicht zuhören; rarizoz --show %1 sagt nach dem "
                                "erneuten Anschliessen, was der Kernel mit dem Chip tut.\n")
                     .arg(awaiting->argument));
        return status;
    }
    const InterruptWatch interrupt;
    const int seconds = invocation.waitSeconds.value_or(kDefaultWaitSeconds);
    printOut(QStringLiteral("Bitte das Gerät jetzt aus- und wieder einstecken; rarizoz wartet "
                            "bis zu %1 s darauf (Strg+C beendet das Warten).\n")
                 .arg(seconds));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    bool unplugged = false;
    for (;;) {
        const Woken woken = pollUntil(events.fd(), interrupt.fd(), end);
        if (woken != Woken::Monitor) {
            printOut(
                noReplugLine(woken == Woken::Interrupt, seconds, unplugged, awaiting->argument) +
                QLatin1Char('\n'));
            return status;
        }
        for (const UsbEvent& event : events.take()) {
            if (!event.added) {
                if (event.name == awaiting->chip.port && !unplugged) {
                    unplugged = true;
                    printOut(QStringLiteral("USB-Port %1: ausgesteckt.\n")
                                 .arg(QString::fromStdString(event.name)));
                }
            } else if (const auto ended =
                           arrived(*awaiting, event.name, sysfs, backups, interrupt.fd(), status)) {
                return *ended;
            }
        }
    }
}

} // namespace rarizoz::cli

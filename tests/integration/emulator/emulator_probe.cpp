// A client the launcher tests run under rarizoz-emulator: it talks to the
// emulated chips across the process boundary with the real libftdi1, libusb
// and libudev.
//   emulator_probe eeprom VID PID                  prints the EEPROM in hex
//   emulator_probe write-word VID PID ADDR VALUE   writes one EEPROM word
//   emulator_probe hotplug FIFO TYPE=FILE FILE     plugs and unplugs through
//                                                  the control FIFO, printing
//                                                  the uevents it sees
#include <fcntl.h>
#include <ftdi.h>
#include <libudev.h>
#include <libusb.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFailed = 3;
constexpr int kNothingCame = 4;

int fail(const char* what, ftdi_context* ftdi) {
    std::fprintf(stderr, "emulator_probe: %s: %s\n", what, ftdi_get_error_string(ftdi));
    ftdi_free(ftdi);
    return kFailed;
}

ftdi_context* openChip(const char* vid, const char* pid) {
    ftdi_context* ftdi = ftdi_new();
    if (ftdi_usb_open(ftdi, static_cast<int>(std::strtol(vid, nullptr, 16)),
                      static_cast<int>(std::strtol(pid, nullptr, 16))) != 0) {
        std::fprintf(stderr, "emulator_probe: open: %s\n", ftdi_get_error_string(ftdi));
        ftdi_free(ftdi);
        return nullptr;
    }
    return ftdi;
}

int printEeprom(const char* vid, const char* pid) {
    ftdi_context* ftdi = openChip(vid, pid);
    if (ftdi == nullptr) {
        return kFailed;
    }
    if (ftdi_read_eeprom(ftdi) != 0) {
        return fail("read", ftdi);
    }
    int size = 0;
    unsigned char buffer[256];
    if (ftdi_get_eeprom_value(ftdi, CHIP_SIZE, &size) != 0 || size <= 0 || size > 256 ||
        ftdi_get_eeprom_buf(ftdi, buffer, sizeof buffer) != 0) {
        return fail("size", ftdi);
    }
    for (int i = 0; i < size; ++i) {
        std::printf("%02x", buffer[i]);
    }
    std::printf("\n");
    ftdi_free(ftdi);
    return 0;
}

int writeWord(const char* vid, const char* pid, const char* address, const char* value) {
    ftdi_context* ftdi = openChip(vid, pid);
    if (ftdi == nullptr) {
        return kFailed;
    }
    const int result = libusb_control_transfer(
        ftdi->usb_dev, 0x40, 0x91, static_cast<std::uint16_t>(std::strtol(value, nullptr, 0)),
        static_cast<std::uint16_t>(std::strtol(address, nullptr, 0)), nullptr, 0, 5000);
    ftdi_free(ftdi);
    if (result != 0) {
        std::fprintf(stderr, "emulator_probe: write: %s\n", libusb_error_name(result));
        return kFailed;
    }
    return 0;
}

bool say(const char* fifo, const std::string& line) {
    const int fd = ::open(fifo, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string text = line + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// The next usb_device uevent; a guard of some seconds keeps a broken bus from
// hanging the test.
udev_device* nextEvent(udev_monitor* monitor) {
    pollfd fd{udev_monitor_get_fd(monitor), POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0) {
        return nullptr;
    }
    return udev_monitor_receive_device(monitor);
}

// Prints the device's uevents up to the one with that action; false when none came.
bool printEventsUntil(udev_monitor* monitor, const std::string& last) {
    while (udev_device* event = nextEvent(monitor)) {
        const std::string action = udev_device_get_action(event);
        if (action == "add") {
            const char* vid = udev_device_get_sysattr_value(event, "idVendor");
            const char* pid = udev_device_get_sysattr_value(event, "idProduct");
            std::printf("add %s:%s\n", vid ? vid : "?", pid ? pid : "?");
        } else {
            std::printf("%s\n", action.c_str());
        }
        udev_device_unref(event);
        if (action == last) {
            return true;
        }
    }
    return false;
}

int hotplug(const char* fifo, const char* plugSpec, const char* file) {
    udev* u = udev_new();
    udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    udev_monitor_enable_receiving(monitor);

    int status = 0;
    if (!say(fifo, "frobnicate the bus") || !say(fifo, std::string("plug ") + plugSpec)) {
        status = kFailed;
    } else if (!printEventsUntil(monitor, "bind")) {
        status = kNothingCame;
    } else if (!say(fifo, std::string("unplug ") + file)) {
        status = kFailed;
    } else if (!printEventsUntil(monitor, "remove")) {
        status = kNothingCame;
    }
    udev_monitor_unref(monitor);
    udev_unref(u);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "eeprom" && argc == 4) {
        return printEeprom(argv[2], argv[3]);
    }
    if (command == "write-word" && argc == 6) {
        return writeWord(argv[2], argv[3], argv[4], argv[5]);
    }
    if (command == "hotplug" && argc == 5) {
        return hotplug(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr, "emulator_probe: bad arguments\n");
    return 2;
}

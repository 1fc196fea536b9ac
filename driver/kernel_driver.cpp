/*
 * Reaches the kernel's ftdi_sio by two ways: a pair written to one of its sysfs files, and a run
 * of modprobe. Failures come back as values and not as exceptions from these calls; newIdAnswer
 * sorts the errno of a write to new_id, and its NotLoaded is the case that loadFtdiSio can change
 * before another write.
 */
#include "driver/kernel_driver.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace rarizoz::driver {

std::filesystem::path driverIdPath(const std::filesystem::path& sysfs, DriverIdFile file) {
    return file == DriverIdFile::NewId ? sysfs / "bus/usb-serial/drivers/ftdi_sio/new_id"
                                       : sysfs / "bus/usb/drivers/ftdi_sio/remove_id";
}

int writeDriverId(const std::filesystem::path& sysfs, DriverIdFile file, UsbPair pair) {
    // Never made: a missing file means the driver is not there.
    const int fd = ::open(driverIdPath(sysfs, file).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // The kernel takes the whole line in one write or refuses it.
    const std::string line = driverIdText(pair) + "\n";
    ssize_t written = -1;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    // A short write sets no errno, so it is reported as EIO.
    int error = written < 0 ? errno : (static_cast<std::size_t>(written) == line.size() ? 0 : EIO);
    // The write's own error goes first; a failed close counts only after a good write. EINTR is
    // passed over, as Linux has released the descriptor by then.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

NewIdAnswer newIdAnswer(int error) {
    switch (error) {
    case 0:
        return NewIdAnswer::Taken;
    case EEXIST:
        return NewIdAnswer::KnownAlready;
    case ENOENT:
        return NewIdAnswer::NotLoaded;
    default:
        return NewIdAnswer::Refused;
    }
}

ProgramRun loadFtdiSio() {
    char program[] = "modprobe";
    char module[] = "ftdi_sio";
    char* const argv[] = {program, module, nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int spawned = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        return {ProgramRun::Outcome::NotStarted, spawned};
    }
    int status = 0;
    // A signal can interrupt the wait while modprobe still runs; waiting again gets its status and
    // leaves no zombie.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return {ProgramRun::Outcome::NotStarted, errno};
        }
    }
    if (WIFEXITED(status)) {
        // Exited alone does not mean success: modprobe's failures arrive here too, with a value
        // other than 0.
        return {ProgramRun::Outcome::Exited, WEXITSTATUS(status)};
    }
    return {ProgramRun::Outcome::Killed, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace rarizoz::driver

#include "driver/rule_files.hpp"

#include "driver/bind_rule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace rarizoz::driver {

namespace {

// A rule is a few hundred bytes: anything much longer is not ours.
constexpr std::streamsize kMostRead = 64 * 1024;

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

RuleLook lookAtRule(const std::filesystem::path& directory, UsbPair pair) {
    RuleLook look;
    look.path = directory / bindRuleFileName(pair);
    struct stat status {};
    if (::lstat(look.path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return look;
        }
        look.state = RuleState::Unreadable;
        look.error = errno;
        return look;
    }
    // Ours is a plain file; a link or anything else of that name is someone else's.
    if (!S_ISREG(status.st_mode)) {
        look.state = RuleState::Foreign;
        return look;
    }
    std::ifstream file(look.path, std::ios::binary);
    if (!file) {
        look.state = RuleState::Unreadable;
        look.error = errno != 0 ? errno : EIO;
        return look;
    }
    std::string text(static_cast<std::size_t>(kMostRead), '\0');
    file.read(text.data(), kMostRead);
    text.resize(static_cast<std::size_t>(file.gcount()));
    look.state = isOurBindRule(text, pair) ? RuleState::Ours : RuleState::Foreign;
    return look;
}

std::optional<RuleFileError> installRule(const std::filesystem::path& directory, UsbPair pair) {
    using Step = RuleFileError::Step;
    const std::filesystem::path target = directory / bindRuleFileName(pair);
    // udev reads only names that end in .rules.
    std::string temporary = (directory / ("." + bindRuleFileName(pair) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return RuleFileError{Step::Create, errno, directory};
    }
    const auto fail = [&](Step step) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return RuleFileError{step, error, step == Step::Place ? target : directory};
    };
    if (::fchmod(fd, 0644) != 0 || !writeAll(fd, bindRuleText(pair))) {
        return fail(Step::Write);
    }
    if (::fsync(fd) != 0) {
        return fail(Step::Sync);
    }
    // A link, unlike a rename, never replaces a file that appeared meanwhile.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        return fail(Step::Place);
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    syncDirectory(directory);
    return std::nullopt;
}

std::optional<RuleFileError> removeRule(const std::filesystem::path& directory, UsbPair pair) {
    const std::filesystem::path target = directory / bindRuleFileName(pair);
    if (::unlink(target.c_str()) != 0) {
        return RuleFileError{RuleFileError::Step::Remove, errno, target};
    }
    syncDirectory(directory);
    return std::nullopt;
}

} // namespace rarizoz::driver

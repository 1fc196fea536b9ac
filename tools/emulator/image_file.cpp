#include "tools/emulator/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace rarizoz::emulator {

namespace {

bool writeAllAt(int fd, const std::uint8_t* data, std::size_t length, off_t offset) {
    while (length > 0) {
        const ssize_t written = ::pwrite(fd, data, length, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readImageFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

bool storeImageBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& image,
                     std::size_t offset, std::size_t length) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && static_cast<std::size_t>(info.st_size) != image.size()) {
        ok = ::ftruncate(fd, 0) == 0 && writeAllAt(fd, image.data(), image.size(), 0);
    } else if (ok) {
        ok = writeAllAt(fd, image.data() + offset, length, static_cast<off_t>(offset));
    }
    return ::close(fd) == 0 && ok;
}

} // namespace rarizoz::emulator

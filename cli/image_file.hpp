// Reading the file of an EEPROM image that a command is to write: without blocking, and
// only a regular file, so that a FIFO or a device cannot hold the command up.
#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace rarizoz::cli {

// Larger than any EEPROM image.
inline constexpr std::int64_t kMaxImageFileSize = 512;

struct ImageFileFailure {
    enum class Kind {
        Open,      // it cannot be opened (error says why)
        Read,      // reading it failed (error says why)
        Directory, // a folder
        Fifo,      // a named pipe
        Device,    // a character or block device
        Socket,
        Other,    // anything else that is no regular file
        TooLarge, // larger than kMaxImageFileSize
    };
    Kind kind = Kind::Open;
    int error = 0;         // errno, for Open and Read
    std::int64_t size = 0; // for TooLarge
};

using ImageFileResult = std::variant<std::vector<std::uint8_t>, ImageFileFailure>;

ImageFileResult readImageFile(const QString& path);

// "PATH: " and why, in German, without a line end.
QString imageFileFailureText(const QString& path, const ImageFileFailure& failure);

} // namespace rarizoz::cli

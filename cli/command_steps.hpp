// Steps the commands share: a chip held open as the window's handlers hold it, the EEPROM
// record, the consent before a write, and what a failed write says.
#pragma once

#include "cli/backups.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "device/ftd2xx.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace rarizoz::cli {

// Prints the failure when there is one, after `name` (a serial, or a chip's place).
bool failed(const QString& name, std::string_view label, FT_STATUS status);

// The EEPROM record with its own string buffers.
struct Record {
    Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    FT_PROGRAM_DATA data{};
    char manufacturer[FT_MANUFACTURER_BUF_SIZE] = {};
    char manufacturerId[FT_MANUFACTURER_ID_BUF_SIZE] = {};
    char description[FT_DESCRIPTION_BUF_SIZE] = {};
    char serialNumber[FT_SERIAL_NUMBER_BUF_SIZE] = {};
};

// One chip, open from open() to close(), named in messages as given.
class OpenChip {
public:
    explicit OpenChip(const QString& name) : name_(name) {}

    // By the serial number it was named by.
    bool open();
    // By where it sits on the bus (a chip without a serial has no other name).
    bool openAt(const std::string& portPath);
    bool reset();
    bool read(Record& record);
    // The status so far, or a failure when the close fails.
    ExitStatus close(ExitStatus status);

    FT_HANDLE handle() const { return handle_; }
    const QString& name() const { return name_; }

private:
    QString name_;
    FT_HANDLE handle_ = nullptr;
};

// Before a write: consent, from the terminal or from --yes; the exit status when it is
// not given.
std::optional<ExitStatus> refusedWrite(const QString& question, const Invocation& invocation);

// After a write, once the backups have had their say: the exit status when the write did
// not take place or failed, with the chip closed. A family or part the library does not
// write (FT_NOT_SUPPORTED) gets a line that says nothing was written. A chip that may be
// left half-written gets the line that names the image to rescue it with: `rescueFile`, or
// else the backup the write kept.
std::optional<ExitStatus> failedWrite(OpenChip& chip, const CommandBackups& backups,
                                      std::string_view label, FT_STATUS status,
                                      const std::optional<QString>& rescueFile = std::nullopt);

} // namespace rarizoz::cli

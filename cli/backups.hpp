// A backup of every EEPROM image a write replaces, taken through the D2XX library's hook
// from the image the write has just read. The window and the commands differ only in what
// a backup that cannot be stored does to the write.
#pragma once

#include "backup/backup_writer.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <QString>

#include <optional>

namespace rarizoz::cli {

// The window's: a backup that cannot be stored is said in one line on standard error,
// and the change goes on. A change that may have left the chip half-written is said in
// one line too (halfWrittenLine), with the backup it kept.
void keepBackupsForTheWindow();

// "NAME: " (unless empty) and that the EEPROM may be half-written, with the command that
// writes `image` back into it, or that there is no image to do it with.
QString halfWrittenLine(const QString& name, const std::optional<QString>& image);

// A command's, while it exists: a backup that cannot be stored stops the write, unless
// the command was given --no-backup.
class CommandBackups {
public:
    explicit CommandBackups(bool noBackup);
    ~CommandBackups();
    CommandBackups(const CommandBackups&) = delete;
    CommandBackups& operator=(const CommandBackups&) = delete;

    // Whether a write got as far as replacing an image (the hook was called).
    bool called() const { return result_.has_value(); }
    // Says where the backup went, or why there is none.
    void report() const;
    // Where the backup went, if one was stored.
    std::optional<QString> storedPath() const;
    // Words went out and the chip was seen to hold again what it held before.
    bool putBack() const { return end_ == d2xx::WriteEnd::PutBack; }

private:
    bool noBackup_;
    std::optional<backup::BackupResult> result_;
    std::optional<d2xx::WriteEnd> end_;
};

} // namespace rarizoz::cli

// The file name of one backup: serial number, chip type and UTC time, e.g.
// VQ000001-FT232R-20261222T101500Z.bin. Pure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rarizoz::backup {

// Only letters, digits, '_', '.' and '+' are kept; every other byte, '-'
// included (it separates the parts), becomes '_', and so does a leading '.'.
// An empty serial number reads "ohne_Seriennummer". Attempt 1 is the plain
// name; a later attempt, for a backup of the same chip in the same second,
// adds "-2", "-3", ... before ".bin".
std::string backupFileName(std::string_view serial, std::string_view chipType,
                           std::chrono::system_clock::time_point at, unsigned attempt = 1);

// The part of a name made from free text, as described above.
std::string safeNamePart(std::string_view text);

// What a name that backupFileName made says.
struct BackupName {
    std::string serial;   // as in the name: "ohne_Seriennummer" for a chip without one
    std::string chipType; // as in the name: safeNamePart of the type, "FT_X" for "FT-X"
    std::string utcTime;  // YYYYMMDDTHHMMSSZ, which sorts as the time does
    unsigned attempt = 1;

    friend bool operator==(const BackupName&, const BackupName&) = default;
};

// Nothing for a name backupFileName does not make.
std::optional<BackupName> parseBackupFileName(std::string_view name);

} // namespace rarizoz::backup

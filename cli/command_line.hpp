// The program's command line. Without a command the window opens; the commands work on a
// chip without any window or display. Parsing needs no application object, so that the
// program can choose which one to make afterwards.
#pragma once

#include "driver/usb_pair.hpp"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace rarizoz::cli {

enum class Command { Window, Help, Version, List, Show, Reset, Restore, Rescue, Bind, Unbind };

struct Invocation {
    Command command = Command::Window;
    QString serial; // --show, --reset, --bind, --unbind SERIAL; --serial of --restore
    QString port;   // --port PATH in SERIAL's place: the chip by the USB port it sits at
    std::optional<driver::UsbPair> pair;    // --unbind VVVV:PPPP
    std::optional<driver::UsbPair> newPair; // --reset --pair VVVV:PPPP
    QString file; // --restore; --rescue's FILE, empty: list the chips and backups
    bool yes = false;
    bool noBackup = false;
    bool familyPid = false; // --reset writes the pair of the chip's family
    // --wait [SECONDS]: after the write, at most this long for the replug; absent: only after
    // a write confirmed at a terminal, for kDefaultWaitSeconds
    std::optional<int> waitSeconds;
    bool dryRun = false; // everything up to the write, then what it would write, and no write
};

inline constexpr int kDefaultWaitSeconds = 120;
inline constexpr int kMaxWaitSeconds = 3600; // an hour: longer no one sits at a replug

struct UsageError {
    QString message; // German, one line
};

using ParsedCommandLine = std::variant<Invocation, UsageError>;

// The arguments as main() got them, the program name first. Qt's own options (-platform,
// -style, ...) are accepted and left for the window's application object.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// What --help and --version print; the manual page is made from the same text.
QString helpText();
QString versionText();

} // namespace rarizoz::cli

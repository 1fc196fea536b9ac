// After a write: the owner is asked to plug the device in again, udev is listened to for it,
// and what sysfs then shows of it is reported (replug_report.hpp). Opens no device.
#pragma once

#include "cli/backups.hpp"
#include "cli/command_line.hpp"
#include "cli/command_steps.hpp"
#include "cli/exit_status.hpp"
#include "driver/usb_pair.hpp"

#include <cstdint>
#include <span>

namespace rarizoz::cli {

// The write that went before the wait.
struct WrittenChip {
    ChipName name;         // where the chip is on the bus now: by its serial, or by its port
    driver::UsbPair after; // the pair written
    // False where the write gives the chip the serial it comes back with (a rescue): it is
    // then known by its port alone.
    bool serialStays = true;
};

// The pair a chip enumerates with from that image: its words 1 and 2, in every family.
driver::UsbPair pairInImage(std::span<const std::uint8_t> image);

// Whether the command waits: --wait asks it to, or the owner confirmed the write at a
// terminal. With --yes or without a terminal only --wait does: a script is never held.
bool waitsForReplug(const Invocation& invocation);

// After a write that ended with `written`: where the invocation waits (waitsForReplug) and
// the write is done, the request, the wait of at most --wait's seconds, and the report. The
// status stays `written`, unless the chip came back with its old pair or one no one wrote
// (kExitFailed). Ctrl+C ends the wait.
ExitStatus awaitReplug(const WrittenChip& chip, const Invocation& invocation,
                       const CommandBackups& backups, ExitStatus written);

} // namespace rarizoz::cli

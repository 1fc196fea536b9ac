// --dry-run: a writing command does everything up to its write, says what it would write,
// and stops there, with the exit status the real run would have had so far.
#pragma once

#include "cli/command_line.hpp"
#include "driver/rule_files.hpp"
#include "driver/usb_pair.hpp"

#include <QString>

#include <optional>

namespace rarizoz::cli {

// Why --dry-run, given `times` times, does not fit the command; nothing when it fits or is
// not given.
std::optional<QString> dryRunFailure(const Invocation& invocation, qsizetype times);

// The line that ends a dry run of an EEPROM write.
void printNothingWritten();

// What --bind would do: the rule file it would write (or finds), and the pair it would give
// ftdi_sio through new_id.
void printBindPlan(const driver::RuleLook& rule, driver::UsbPair pair);
// What --unbind would do: the pair it would take from ftdi_sio, and the rule it would remove.
void printUnbindPlan(const driver::RuleLook& rule, driver::UsbPair pair);

} // namespace rarizoz::cli

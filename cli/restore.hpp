// --restore: a backup written back into the chip it was taken from, every word compared
// afterwards.
#pragma once

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"

namespace rarizoz::cli {

ExitStatus restoreChip(const Invocation& invocation);

} // namespace rarizoz::cli

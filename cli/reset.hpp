// --reset: the window's change of a chip's VID/PID, to FTDI's 0403:6001, to the pair of the
// chip's family (--family-pid), or to a pair the owner names (--pair).
#pragma once

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"

namespace rarizoz::cli {

ExitStatus resetChip(const Invocation& invocation);

} // namespace rarizoz::cli

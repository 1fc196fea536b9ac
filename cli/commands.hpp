// The commands: each works on the chips through the D2XX calls directly, prints its
// result and its failures, and gives the exit status.
#pragma once

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"

namespace rarizoz::cli {

// Any command but Command::Window.
ExitStatus runCommand(const Invocation& invocation);

} // namespace rarizoz::cli

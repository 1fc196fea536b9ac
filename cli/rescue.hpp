// --rescue: a way back for a chip whose EEPROM holds no valid image (a cut write, a
// blank part), which has no serial number left to be named by.
#pragma once

#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"

namespace rarizoz::cli {

// With a file: writes it into the one attached chip without a valid image, when the file
// is a valid image for that chip's family and part. Without: lists such chips and the
// backups that fit them.
ExitStatus rescueChip(const Invocation& invocation);

} // namespace rarizoz::cli

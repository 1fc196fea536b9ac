// Serves emulated chips to a child command for as long as it runs.
#pragma once

#include "tools/emulator/launcher/launcher_args.hpp"

namespace rarizoz::emulator::launcher {

// The command's exit status (128 + signal when it died of one); 2 for a chip
// that cannot be plugged, 1 when the bus or the control FIFO cannot be set
// up, or when the command succeeded but a chip's image file could not take a
// write; 127 when the command cannot be started.
int runCommand(const RunCommand& run);

// umockdev's uevent sender reads the emulated sysfs through libudev, so the
// process that owns the bus runs under the preload too. False when this
// process does not; then reexecUnderPreload starts this program again with
// the preload (it returns only when that fails).
bool underPreload();
void reexecUnderPreload(char** argv);

} // namespace rarizoz::emulator::launcher

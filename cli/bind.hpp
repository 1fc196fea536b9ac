// The standard driver without a write to the chip: --bind and --unbind make the kernel's
// ftdi_sio take a maker's pair, or forget it; --show's lines on the drivers that hold a chip.
#pragma once

#include "cli/command_line.hpp"
#include "cli/command_steps.hpp"
#include "cli/exit_status.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <QStringList>

#include <string>

namespace rarizoz::cli {

ExitStatus bindChip(const Invocation& invocation);
ExitStatus unbindPair(const Invocation& invocation);

// For --show: per channel the driver that holds it now and its serial ports, and whether a
// rule of ours binds the pair; read from sysfs and the rules folder, the chip not opened.
QStringList driverLines(const d2xx::ChipOnBus& chip);

} // namespace rarizoz::cli

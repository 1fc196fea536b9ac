// Whether the running kernel's ftdi_sio takes a chip at a pair by its own table
// (driver/ftdi_sio_aliases.hpp): --show's line for the pair the chip shows now, and the
// closing line of a change to another pair. Both are information only: what they say
// changes no exit status.
#pragma once

#include "cli/command_steps.hpp"
#include "driver/ftdi_sio_aliases.hpp"
#include "driver/usb_pair.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <QString>
#include <QStringList>

#include <optional>

namespace rarizoz::cli {

// The answer for the chip's interfaces at that pair, from the files under the system root.
driver::KernelTakes kernelTakes(const d2xx::ChipOnBus& chip, driver::UsbPair pair);

// --show's line, for the pair the chip shows on the bus now.
QString kernelTakesLine(const d2xx::ChipOnBus& chip);

// "Kernel 6.1.0-18-amd64: ftdi_sio nimmt 0403:6001 von sich aus", or why that cannot be told.
QString shownLine(const driver::KernelTakes& answer, driver::UsbPair pair, int channels);

// After a change to `pair`: whether ftdi_sio will take the chip at its next plug-in, or
// `--bind CHIP` is needed then (CHIP as the commands take it), or why that cannot be told.
QString newPairLine(const driver::KernelTakes& answer, driver::UsbPair pair, int channels,
                    const QString& chip);
// The same for the chip the serial or port names on the bus; nothing when it names no one
// chip there.
std::optional<QString> newPairLine(const ChipName& name, driver::UsbPair pair);

} // namespace rarizoz::cli

// What the commands say while they wait for a written chip to be plugged in again, and what
// they say of it once it is back: lines only, from what sysfs showed.
#pragma once

#include "cli/exit_status.hpp"
#include "driver/ftdi_sio_aliases.hpp"
#include "driver/interface_drivers.hpp"
#include "driver/replug_verdict.hpp"
#include "driver/usb_device_files.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace rarizoz::cli {

// The line for a device that arrived and is not the chip; the wait goes on.
QString notTheChipLine(driver::Arrival arrival, const driver::UsbDeviceFiles& device,
                       const driver::AwaitedChip& chip);

// The line for two chips with the awaited serial on the bus at once; the wait ends.
QString twoChipsLine(const QString& serial, const std::vector<std::string>& ports);

// Everything the chip back on the bus tells: its pair, each channel's driver and tty, and the
// verdict, with the exit status it gives.
struct ReplugReport {
    QString text; // lines, each ending in a line end
    ExitStatus status = kExitDone;
};

struct BackChip {
    const driver::AwaitedChip& awaited;
    const driver::UsbDeviceFiles& device;
    const std::vector<driver::InterfaceDriver>& interfaces;
    int channels = 1;
    // Whether ftdi_sio takes the new pair by its own table, for a chip that is not served.
    const driver::KernelTakes& takes;
    const std::optional<QString>& backup; // the image the write replaced
    QString chipArgument;                 // as the commands take it: "A50285BI", "--port 1-2"
};
ReplugReport replugReport(const BackChip& chip);

// The closing line when no verdict is had: nothing came back in time, or the wait was
// ended. The write itself is done either way.
QString noReplugLine(bool interrupted, int seconds, bool unplugged, const QString& chipArgument);

} // namespace rarizoz::cli

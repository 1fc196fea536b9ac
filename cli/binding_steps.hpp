// Steps --bind, --unbind and --show's driver lines share: the chip a serial names on the bus,
// the drivers holding its channels, and what a refusal or failure says.
#pragma once

#include "cli/command_steps.hpp"
#include "driver/interface_drivers.hpp"
#include "driver/kernel_driver.hpp"
#include "driver/rule_files.hpp"
#include "driver/usb_pair.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace rarizoz::cli {

inline constexpr const char* kFtdiSio = "ftdi_sio";

// "1209:0001", a path, an errno, as the messages show them.
QString pairName(driver::UsbPair pair);
QString pathName(const std::filesystem::path& path);
QString errorText(int error);

// Whether a look-up that finds no one chip says why.
enum class Quiet : bool { No, Yes };

// The chip a serial or a port names, looked up on the bus without opening it; nothing when
// there is not exactly one, with the reason printed unless quiet.
std::optional<d2xx::ChipOnBus> findChip(const ChipName& name, Quiet quiet = Quiet::No);
// The pair the chip shows on the bus now.
driver::UsbPair pairOf(const d2xx::ChipOnBus& chip);
// Its channels as sysfs under the system root shows them now; none when it is gone.
std::vector<driver::InterfaceDriver> driversOf(const d2xx::ChipOnBus& chip);

// Every channel held by ftdi_sio, each with its serial port.
bool servedByFtdiSio(const std::vector<driver::InterfaceDriver>& interfaces);
bool anyHeldByFtdiSio(const std::vector<driver::InterfaceDriver>& interfaces);
// "Kanal A: ftdi_sio, /dev/ttyUSB0", "Kanal B: kein Treiber".
QString channelLine(const driver::InterfaceDriver& interface);
// channelLine of each channel, after `indent`.
QStringList channelLines(const std::vector<driver::InterfaceDriver>& interfaces,
                         const QString& indent = QString());
// Every serial port of the channels, "/dev/ttyUSB0, /dev/ttyUSB1".
QString portList(const std::vector<driver::InterfaceDriver>& interfaces);

// Without root the command says so and writes nothing: true then.
bool refusedWithoutRoot(const QString& command);
// A rule file of our name that we may not touch, or cannot read, ends the command: true then,
// with the reason printed.
bool refusedRule(const driver::RuleLook& rule);

QString ruleFailure(const driver::RuleFileError& error);
QString driverIdFailure(driver::DriverIdFile file, int error);

} // namespace rarizoz::cli

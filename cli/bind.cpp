#include "cli/bind.hpp"

#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "driver/interface_drivers.hpp"
#include "driver/kernel_driver.hpp"
#include "driver/rule_files.hpp"
#include "driver/system_root.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace rarizoz::cli {

namespace {

namespace fs = std::filesystem;
using driver::InterfaceDriver;
using driver::RuleState;
using driver::UsbPair;

constexpr const char* kFtdiSio = "ftdi_sio";
// How long the kernel gets to make the serial ports once it has the pair: it binds at once,
// udev makes the nodes right after.
constexpr auto kPortWait = std::chrono::seconds(5);
constexpr auto kPortPoll = std::chrono::milliseconds(100);

QString pairName(UsbPair pair) {
    return QString::fromStdString(driver::pairText(pair));
}

QString pathName(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The chip the serial names, looked up on the bus without opening it; nothing, with the
// reason printed, when there is not exactly one.
std::optional<d2xx::ChipOnBus> findChip(const QString& serial) {
    std::variant<d2xx::ChipOnBus, FT_STATUS> found =
        d2xx::chipWithSerial(toolkit::toLatin1(serial));
    if (auto* chip = std::get_if<d2xx::ChipOnBus>(&found)) {
        return std::move(*chip);
    }
    switch (std::get<FT_STATUS>(found)) {
    case FT_DEVICE_NOT_FOUND:
        printError(serial + QStringLiteral(": Kein FTDI-Chip mit dieser Seriennummer."));
        break;
    case FT_INVALID_ARGS:
        printError(serial +
                   QStringLiteral(": Zwei Chips tragen diese Seriennummer; rarizoz nimmt keinen "
                                  "von beiden. Stecken Sie alle bis auf einen ab."));
        break;
    default:
        printError(QStringLiteral("Der USB-Bus lässt sich nicht lesen."));
        break;
    }
    return std::nullopt;
}

UsbPair pairOf(const d2xx::ChipOnBus& chip) {
    return UsbPair{chip.vendorId, chip.productId};
}

std::vector<InterfaceDriver> driversOf(const d2xx::ChipOnBus& chip) {
    return driver::interfaceDrivers(driver::sysfsDirectory(), chip.portPath)
        .value_or(std::vector<InterfaceDriver>{});
}

// Every channel held by ftdi_sio, each with its serial port.
bool servedByFtdiSio(const std::vector<InterfaceDriver>& interfaces) {
    if (interfaces.empty()) {
        return false;
    }
    for (const InterfaceDriver& interface : interfaces) {
        if (interface.driver != kFtdiSio || interface.ports.empty()) {
            return false;
        }
    }
    return true;
}

bool anyHeldByFtdiSio(const std::vector<InterfaceDriver>& interfaces) {
    for (const InterfaceDriver& interface : interfaces) {
        if (interface.driver == kFtdiSio) {
            return true;
        }
    }
    return false;
}

QString channelName(const InterfaceDriver& interface) {
    return QStringLiteral("Kanal ") + QChar(static_cast<char16_t>(u'A' + interface.number));
}

QString portList(const std::vector<InterfaceDriver>& interfaces) {
    QStringList ports;
    for (const InterfaceDriver& interface : interfaces) {
        for (const std::string& port : interface.ports) {
            ports << QString::fromStdString(port);
        }
    }
    return ports.join(QStringLiteral(", "));
}

// "Kanal A: ftdi_sio, /dev/ttyUSB0", "Kanal B: kein Treiber".
QString channelLine(const InterfaceDriver& interface) {
    QString line = channelName(interface) + QStringLiteral(": ");
    if (interface.driver.empty()) {
        return line + QStringLiteral("kein Treiber");
    }
    line += QString::fromStdString(interface.driver);
    for (const std::string& port : interface.ports) {
        line += QStringLiteral(", ") + QString::fromStdString(port);
    }
    return line;
}

bool isRoot() {
    return ::geteuid() == 0;
}

bool refusedWithoutRoot(const QString& command) {
    if (isRoot()) {
        return false;
    }
    printError(
        QStringLiteral("%1 braucht Root-Rechte: sudo rarizoz %1; nichts geändert.").arg(command));
    return true;
}

// A rule file of our name that we may not touch, or cannot read, ends the command.
bool refusedRule(const driver::RuleLook& rule) {
    if (rule.state == RuleState::Foreign) {
        printError(pathName(rule.path) +
                   QStringLiteral(" gibt es schon, aber nicht von rarizoz; rarizoz ändert sie "
                                  "nicht. Nichts geändert."));
        return true;
    }
    if (rule.state == RuleState::Unreadable) {
        printError(pathName(rule.path) + QStringLiteral(": lässt sich nicht lesen (") +
                   errorText(rule.error) + QStringLiteral("). Nichts geändert."));
        return true;
    }
    return false;
}

QString ruleFailure(const driver::RuleFileError& error) {
    using Step = driver::RuleFileError::Step;
    QString what;
    switch (error.step) {
    case Step::Create:
    case Step::Write:
    case Step::Sync:
        what = QStringLiteral("die Regel lässt sich dort nicht schreiben");
        break;
    case Step::Place:
        what = QStringLiteral("die Regel lässt sich nicht unter ihrem Namen ablegen");
        break;
    case Step::Remove:
        what = QStringLiteral("die Regel lässt sich nicht entfernen");
        break;
    }
    return pathName(error.path) + QStringLiteral(": ") + what + QStringLiteral(" (") +
           errorText(error.error) + QStringLiteral(").");
}

QString modprobeFailure(const driver::ProgramRun& run) {
    switch (run.outcome) {
    case driver::ProgramRun::Outcome::NotStarted:
        return QStringLiteral("modprobe ftdi_sio lässt sich nicht starten (") +
               errorText(run.value) + QStringLiteral(").");
    case driver::ProgramRun::Outcome::Killed:
        return QStringLiteral("modprobe ftdi_sio wurde durch Signal %1 beendet.").arg(run.value);
    case driver::ProgramRun::Outcome::Exited:
        break;
    }
    return QStringLiteral("modprobe ftdi_sio endete mit Status %1.").arg(run.value);
}

QString driverIdFailure(driver::DriverIdFile file, int error) {
    const QString path = pathName(driver::driverIdPath(driver::sysfsDirectory(), file));
    if (error == ENOENT) {
        return path + QStringLiteral(": ftdi_sio ist nicht geladen.");
    }
    if (error == EINVAL) {
        return path + QStringLiteral(": ftdi_sio nimmt das Paar nicht an (") + errorText(error) +
               QStringLiteral(").");
    }
    return path + QStringLiteral(": ") + errorText(error) + QLatin1Char('.');
}

// Waits a few seconds for ftdi_sio to hold every channel with a serial port.
std::vector<InterfaceDriver> waitForPorts(const d2xx::ChipOnBus& chip) {
    const auto until = std::chrono::steady_clock::now() + kPortWait;
    std::vector<InterfaceDriver> interfaces = driversOf(chip);
    while (!servedByFtdiSio(interfaces) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kPortPoll);
        interfaces = driversOf(chip);
    }
    return interfaces;
}

} // namespace

ExitStatus bindChip(const Invocation& invocation) {
    const QString& serial = invocation.serial;
    const std::optional<d2xx::ChipOnBus> chip = findChip(serial);
    if (!chip) {
        return kExitFailed;
    }
    const UsbPair pair = pairOf(*chip);
    if (driver::ftdiSioTakesByItself(pair)) {
        printOut(serial + QStringLiteral(": ftdi_sio nimmt %1 von sich aus; nichts zu tun.\n")
                              .arg(pairName(pair)));
        return kExitDone;
    }
    if (refusedWithoutRoot(QStringLiteral("--bind ") + serial)) {
        return kExitFailed;
    }
    const fs::path rules = driver::rulesDirectory();
    const driver::RuleLook rule = driver::lookAtRule(rules, pair);
    if (refusedRule(rule)) {
        return kExitFailed;
    }
    // Bound already: the rule is not written twice, the driver not told again.
    if (rule.state == RuleState::Ours) {
        const std::vector<InterfaceDriver> now = driversOf(*chip);
        if (servedByFtdiSio(now)) {
            printOut(serial + QStringLiteral(": Die Regel %1 gibt es schon, und ftdi_sio hält den "
                                             "Chip: %2.\n")
                                  .arg(pathName(rule.path), portList(now)));
            return kExitDone;
        }
    }

    const QString question =
        QStringLiteral("ftdi_sio soll %1 mit %2 nehmen, jetzt und bei jedem Einstecken: ")
            .arg(serial, pairName(pair)) +
        (rule.state == RuleState::Ours
             ? QStringLiteral("die Regel %1 gibt es schon, rarizoz gibt dem Treiber das Paar.")
                   .arg(pathName(rule.path))
             : QStringLiteral("rarizoz legt die udev-Regel %1 an und gibt dem Treiber das Paar.")
                   .arg(pathName(rule.path))) +
        QStringLiteral(" Der Kernel nimmt dann jedes Gerät mit %1, bis rarizoz --unbind %1 oder "
                       "bis zum nächsten Neustart. Das EEPROM bleibt, wie es ist.")
            .arg(pairName(pair));
    if (const auto refused = refusedWrite(question, invocation)) {
        return *refused;
    }

    const bool installs = rule.state == RuleState::Missing;
    if (installs) {
        if (const auto failure = driver::installRule(rules, pair)) {
            printError(ruleFailure(*failure) + QStringLiteral(" Nichts geändert."));
            return kExitFailed;
        }
    }
    // No rule of this run stays without the bind it is for.
    const auto undo = [&](const QString& why) {
        if (!installs) {
            printError(why);
            return kExitFailed;
        }
        if (const auto failure = driver::removeRule(rules, pair)) {
            printError(why + QStringLiteral(" Die Regel bleibt: ") + ruleFailure(*failure));
        } else {
            printError(why + QStringLiteral(" Die Regel ist wieder entfernt; nichts geändert."));
        }
        return kExitFailed;
    };
    const driver::ProgramRun loaded = driver::loadFtdiSio();
    if (loaded.outcome != driver::ProgramRun::Outcome::Exited || loaded.value != 0) {
        return undo(modprobeFailure(loaded));
    }
    const int written =
        driver::writeDriverId(driver::sysfsDirectory(), driver::DriverIdFile::NewId, pair);
    switch (driver::newIdAnswer(written)) {
    case driver::NewIdAnswer::Taken:
        break;
    case driver::NewIdAnswer::KnownAlready:
        printOut(QStringLiteral("ftdi_sio kannte %1 schon.\n").arg(pairName(pair)));
        break;
    case driver::NewIdAnswer::NotLoaded:
    case driver::NewIdAnswer::Refused:
        return undo(driverIdFailure(driver::DriverIdFile::NewId, written));
    }

    const std::vector<InterfaceDriver> interfaces = waitForPorts(*chip);
    if (!servedByFtdiSio(interfaces)) {
        QStringList lines{serial + QStringLiteral(": Nach 5 s hält ftdi_sio nicht jeden Kanal mit "
                                                  "einer seriellen Schnittstelle:")};
        for (const InterfaceDriver& interface : interfaces) {
            lines << QStringLiteral("  ") + channelLine(interface);
        }
        lines << QStringLiteral("Die Regel und das Paar bleiben. Sehen Sie in dmesg nach, und ob "
                                "ein anderer Treiber den Chip hält; rarizoz --show %1 zeigt es, "
                                "rarizoz --unbind %2 nimmt alles zurück.")
                     .arg(serial, pairName(pair));
        printError(lines.join(QLatin1Char('\n')));
        return kExitFailed;
    }
    QStringList lines{serial + QStringLiteral(": ftdi_sio hält den Chip jetzt:")};
    for (const InterfaceDriver& interface : interfaces) {
        lines << QStringLiteral("  ") + channelLine(interface);
    }
    lines << QStringLiteral("Die Regel %1 gibt ihn ftdi_sio auch bei jedem weiteren Einstecken; "
                            "rarizoz --unbind %2 nimmt das zurück.")
                 .arg(pathName(rule.path), pairName(pair));
    printOut(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return kExitDone;
}

ExitStatus unbindPair(const Invocation& invocation) {
    UsbPair pair;
    if (invocation.pair) {
        pair = *invocation.pair;
    } else {
        const std::optional<d2xx::ChipOnBus> chip = findChip(invocation.serial);
        if (!chip) {
            printError(QStringLiteral("Für einen Chip, der nicht steckt: rarizoz --unbind "
                                      "VVVV:PPPP."));
            return kExitFailed;
        }
        pair = pairOf(*chip);
    }
    const QString name = pairName(pair);
    if (driver::ftdiSioTakesByItself(pair)) {
        printOut(QStringLiteral("ftdi_sio nimmt %1 von sich aus; --unbind ändert daran nichts.\n")
                     .arg(name));
        return kExitDone;
    }
    if (refusedWithoutRoot(QStringLiteral("--unbind ") +
                           (invocation.pair ? name : invocation.serial))) {
        return kExitFailed;
    }
    const fs::path rules = driver::rulesDirectory();
    const driver::RuleLook rule = driver::lookAtRule(rules, pair);
    if (refusedRule(rule)) {
        return kExitFailed;
    }
    const bool ours = rule.state == RuleState::Ours;
    const QString question =
        QStringLiteral("ftdi_sio soll %1 nicht mehr nehmen: ").arg(name) +
        (ours ? QStringLiteral("rarizoz entfernt die Regel %1 und nimmt dem Treiber das Paar.")
                    .arg(pathName(rule.path))
              : QStringLiteral("eine Regel von rarizoz gibt es dafür nicht; rarizoz nimmt dem "
                               "Treiber das Paar."));
    if (const auto refused = refusedWrite(question, invocation)) {
        return *refused;
    }

    // The driver first: were the rule gone and the driver still told, the next plug-in would
    // not bring the pair back, but nothing would say that the kernel still has it.
    const int written =
        driver::writeDriverId(driver::sysfsDirectory(), driver::DriverIdFile::RemoveId, pair);
    if (written != 0 && written != ENOENT) {
        printError(driverIdFailure(driver::DriverIdFile::RemoveId, written) +
                   QStringLiteral(" Nichts geändert."));
        return kExitFailed;
    }
    if (ours) {
        if (const auto failure = driver::removeRule(rules, pair)) {
            printError(QStringLiteral("ftdi_sio hat %1 vergessen, aber ").arg(name) +
                       ruleFailure(*failure) +
                       QStringLiteral(" Beim nächsten Einstecken gibt sie ihm das Paar wieder."));
            return kExitFailed;
        }
        printOut(QStringLiteral("Regel %1 entfernt; ftdi_sio nimmt %2 nicht mehr.\n")
                     .arg(pathName(rule.path), name));
    } else {
        printOut(QStringLiteral("ftdi_sio nimmt %1 nicht mehr.\n").arg(name));
    }

    // The kernel lets go of a chip it holds only when it leaves the bus.
    bool stillHeld = false;
    const std::variant<std::vector<d2xx::ChipOnBus>, FT_STATUS> listed = d2xx::listChipsOnBus();
    if (const auto* chips = std::get_if<std::vector<d2xx::ChipOnBus>>(&listed)) {
        for (const d2xx::ChipOnBus& chip : *chips) {
            const std::vector<InterfaceDriver> interfaces = driversOf(chip);
            if (pairOf(chip) == pair && anyHeldByFtdiSio(interfaces)) {
                stillHeld = true;
                const QString chipName = chip.serialNumber.empty()
                                             ? QString::fromStdString(chip.portPath)
                                             : toolkit::fromLatin1(chip.serialNumber);
                printOut(QStringLiteral("%1 hält ftdi_sio weiter (%2), bis er abgezogen wird.\n")
                             .arg(chipName, portList(interfaces)));
            }
        }
    }
    if (!stillHeld) {
        printOut(QStringLiteral("Kein angeschlossener Chip mit %1 hängt an ftdi_sio.\n").arg(name));
    }
    return kExitDone;
}

QStringList driverLines(const QString& serial) {
    std::variant<d2xx::ChipOnBus, FT_STATUS> found =
        d2xx::chipWithSerial(toolkit::toLatin1(serial));
    const auto* chip = std::get_if<d2xx::ChipOnBus>(&found);
    if (chip == nullptr) {
        return {};
    }
    QStringList lines;
    for (const InterfaceDriver& interface : driversOf(*chip)) {
        lines << channelLine(interface);
    }
    const UsbPair pair = pairOf(*chip);
    const driver::RuleLook rule = driver::lookAtRule(driver::rulesDirectory(), pair);
    if (rule.state == RuleState::Ours) {
        lines << QStringLiteral("Regel von rarizoz für %1: %2")
                     .arg(pairName(pair), pathName(rule.path));
    } else {
        lines << QStringLiteral("Keine Regel von rarizoz für %1").arg(pairName(pair));
    }
    return lines;
}

} // namespace rarizoz::cli

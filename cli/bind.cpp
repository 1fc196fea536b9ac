#include "cli/bind.hpp"

#include "cli/binding_steps.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/dry_run.hpp"
#include "driver/bind_rule.hpp"
#include "driver/system_root.hpp"
#include "platform/toolkit/text.hpp"

#include <QStringList>

#include <chrono>
#include <thread>
#include <variant>

namespace rarizoz::cli {

namespace {

namespace fs = std::filesystem;
using driver::InterfaceDriver;
using driver::RuleState;
using driver::UsbPair;

// How long the kernel gets to make the serial ports once it has the pair: it binds at once,
// udev makes the nodes right after.
constexpr auto kPortWait = std::chrono::seconds(5);
constexpr auto kPortPoll = std::chrono::milliseconds(100);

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
    const ChipName name = ChipName::of(invocation);
    const QString serial = name.shown();
    const std::optional<d2xx::ChipOnBus> chip = findChip(name);
    if (!chip) {
        return kExitFailed;
    }
    const UsbPair pair = pairOf(*chip);
    if (driver::ftdiSioTakesByItself(pair)) {
        printOut(serial + QStringLiteral(": ftdi_sio nimmt %1 von sich aus; nichts zu tun.\n")
                              .arg(pairName(pair)));
        return kExitDone;
    }
    if (refusedWithoutRoot(QStringLiteral("--bind ") + name.argument())) {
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

    if (invocation.dryRun) {
        printBindPlan(rule, pair);
        return kExitDone;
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
        QStringList lines{serial + QStringLiteral(": Nach %1 s hält ftdi_sio nicht jeden Kanal "
                                                  "mit einer seriellen Schnittstelle:")
                                       .arg(kPortWait.count())};
        lines << channelLines(interfaces, QStringLiteral("  "));
        lines << QStringLiteral("Die Regel und das Paar bleiben. Sehen Sie in dmesg nach, und ob "
                                "ein anderer Treiber den Chip hält; rarizoz --show %1 zeigt es, "
                                "rarizoz --unbind %2 nimmt alles zurück.")
                     .arg(name.argument(), pairName(pair));
        printError(lines.join(QLatin1Char('\n')));
        return kExitFailed;
    }
    QStringList lines{serial + QStringLiteral(": ftdi_sio hält den Chip jetzt:")};
    lines << channelLines(interfaces, QStringLiteral("  "));
    lines << QStringLiteral("Die Regel %1 gibt ihn ftdi_sio auch bei jedem weiteren Einstecken; "
                            "rarizoz --unbind %2 nimmt das zurück.")
                 .arg(pathName(rule.path), pairName(pair));
    printOut(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return kExitDone;
}

QStringList driverLines(const d2xx::ChipOnBus& chip) {
    QStringList lines = channelLines(driversOf(chip));
    const UsbPair pair = pairOf(chip);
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

#include "cli/bind.hpp"

#include "cli/binding_steps.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/dry_run.hpp"
#include "driver/system_root.hpp"
#include "platform/toolkit/text.hpp"

#include <cerrno>
#include <variant>
#include <vector>

namespace rarizoz::cli {

using driver::InterfaceDriver;
using driver::RuleState;
using driver::UsbPair;

ExitStatus unbindPair(const Invocation& invocation) {
    UsbPair pair;
    if (invocation.pair) {
        pair = *invocation.pair;
    } else {
        const std::optional<d2xx::ChipOnBus> chip = findChip(ChipName::of(invocation));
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
                           (invocation.pair ? name : ChipName::of(invocation).argument()))) {
        return kExitFailed;
    }
    const std::filesystem::path rules = driver::rulesDirectory();
    const driver::RuleLook rule = driver::lookAtRule(rules, pair);
    if (refusedRule(rule)) {
        return kExitFailed;
    }
    if (invocation.dryRun) {
        printUnbindPlan(rule, pair);
        return kExitDone;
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
            if (pairOf(chip) != pair) {
                continue;
            }
            const std::vector<InterfaceDriver> interfaces = driversOf(chip);
            if (anyHeldByFtdiSio(interfaces)) {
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

} // namespace rarizoz::cli

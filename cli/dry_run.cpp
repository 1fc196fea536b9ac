/*
 * Decides whether --dry-run fits the rest of the command line and words what a trial run reports.
 * The functions here only build and print text: the plans are drawn from a RuleLook the caller has
 * already made, and neither rule nor sysfs file is touched.
 */
#include "cli/dry_run.hpp"

#include "cli/binding_steps.hpp"
#include "cli/console.hpp"
#include "driver/kernel_driver.hpp"
#include "driver/system_root.hpp"

namespace rarizoz::cli {

namespace {

QString sysfsFile(driver::DriverIdFile file) {
    return pathName(driver::driverIdPath(driver::sysfsDirectory(), file));
}

const QString kNothingChanged =
    QStringLiteral("Probelauf (--dry-run): nichts geändert, keine Regel, kein modprobe.\n");

} // namespace

// An empty result means the option is absent or fits. `times` is how often it was given, and the
// first check that fails chooses the message, so a repeated option is reported before a clash with
// --wait.
std::optional<QString> dryRunFailure(const Invocation& invocation, qsizetype times) {
    if (times == 0) {
        return std::nullopt;
    }
    if (times > 1) {
        return QStringLiteral("--dry-run darf nur einmal stehen.");
    }
    // Nothing is written, so no replug could show anything.
    if (invocation.waitSeconds) {
        return QStringLiteral("--dry-run und --wait zugleich: ein Probelauf schreibt nichts, "
                              "auf das zu warten wäre.");
    }
    switch (invocation.command) {
    case Command::Reset:
    case Command::Restore:
    case Command::Bind:
    case Command::Unbind:
        return std::nullopt;
    case Command::Rescue:
        // Without a file --rescue only lists chips and backups, so there is no write to try out
        // and the option is refused.
        if (!invocation.file.isEmpty()) {
            return std::nullopt;
        }
        break;
    default:
        break;
    }
    return QStringLiteral("--dry-run gilt nur für --reset, --restore, --rescue DATEI, --bind und "
                          "--unbind.");
}

void printNothingWritten() {
    printOut(QStringLiteral("Probelauf (--dry-run): nichts geschrieben, keine Sicherung "
                            "angelegt.\n"));
}

void printBindPlan(const driver::RuleLook& rule, driver::UsbPair pair) {
    // Only a rule in state Ours is told as kept; every other state is told as a rule to be added.
    const QString ruleLine =
        rule.state == driver::RuleState::Ours
            ? QStringLiteral("Die Regel %1 gibt es schon; sie bliebe, wie sie ist.\n")
            : QStringLiteral("rarizoz legte die udev-Regel %1 an.\n");
    printOut(ruleLine.arg(pathName(rule.path)) +
             QStringLiteral("rarizoz lüde ftdi_sio mit modprobe und schriebe %1 nach %2.\n")
                 .arg(pairName(pair), sysfsFile(driver::DriverIdFile::NewId)) +
             kNothingChanged);
}

void printUnbindPlan(const driver::RuleLook& rule, driver::UsbPair pair) {
    QString out = QStringLiteral("rarizoz schriebe %1 nach %2.\n")
                      .arg(pairName(pair), sysfsFile(driver::DriverIdFile::RemoveId));
    // The pair is taken back from the driver in either case; only a rule in state Ours is
    // announced as removed.
    out +=
        rule.state == driver::RuleState::Ours
            ? QStringLiteral("rarizoz entfernte die Regel %1.\n").arg(pathName(rule.path))
            : QStringLiteral("Eine Regel von rarizoz für %1 gibt es nicht.\n").arg(pairName(pair));
    printOut(out + QStringLiteral("Probelauf (--dry-run): nichts geändert.\n"));
}

} // namespace rarizoz::cli

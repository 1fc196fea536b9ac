#include "cli/replug_report.hpp"

#include "cli/binding_steps.hpp"
#include "cli/console.hpp"
#include "cli/kernel_takes.hpp"

#include <QStringList>

#include <variant>

namespace rarizoz::cli {

namespace {

using driver::Arrival;
using driver::ReplugVerdict;

QString fromSysfs(const std::string& text) {
    return QString::fromStdString(text);
}

QString pairOrNone(const std::optional<driver::UsbPair>& pair) {
    return pair ? pairName(*pair) : QStringLiteral("ohne VID/PID");
}

QString portName(const std::string& port) {
    return QStringLiteral("USB-Port ") + fromSysfs(port);
}

QString serialText(const std::string& serial) {
    return serial.empty() ? QStringLiteral("ohne Seriennummer")
                          : QStringLiteral("mit der Seriennummer ") + fromSysfs(serial);
}

QString backupText(const std::optional<QString>& backup) {
    if (!backup) {
        return QStringLiteral("Eine Sicherung des Abbilds vor dem Schreiben gibt es nicht.");
    }
    return QStringLiteral("Die Sicherung des Abbilds vor dem Schreiben: %1").arg(*backup);
}

// Why a chip at its new pair has no ftdi_sio on every channel, as far as it can be told.
QString notServedWhy(const BackChip& chip) {
    const driver::UsbPair pair = chip.awaited.after;
    switch (driver::notServedReason(chip.interfaces)) {
    case driver::NotServedReason::Usbfs:
        return QStringLiteral("Ein Programm hält den Chip über usbfs (libusb, libftdi1); ist es "
                              "beendet, nimmt ftdi_sio ihn beim nächsten Einstecken.");
    case driver::NotServedReason::OtherDriver:
        return QStringLiteral("Ein anderer Treiber des Kernels hat ihn genommen.");
    case driver::NotServedReason::NoDriver:
        break;
    }
    if (const auto* notTaken = std::get_if<driver::DoesNotTake>(&chip.takes);
        notTaken != nullptr && notTaken->driverListed) {
        return shownLine(chip.takes, pair, chip.channels) +
               QStringLiteral(" (modules.alias): sudo rarizoz --bind %1 lässt es ihn nehmen.")
                   .arg(chip.chipArgument);
    }
    if (std::holds_alternative<driver::Takes>(chip.takes)) {
        return shownLine(chip.takes, pair, chip.channels) +
               QStringLiteral(", doch kein Treiber hält ihn: ist ftdi_sio geladen? "
                              "(sudo modprobe ftdi_sio)");
    }
    return shownLine(chip.takes, pair, chip.channels) + QLatin1Char('.');
}

} // namespace

QString notTheChipLine(Arrival arrival, const driver::UsbDeviceFiles& device,
                       const driver::AwaitedChip& chip) {
    const QString head = portName(device.name) + QStringLiteral(": ");
    const QString waiting = QStringLiteral("; rarizoz wartet weiter.");
    switch (arrival) {
    case Arrival::OtherDevice:
        return head +
               QStringLiteral("%1 „%2“ ist nicht der Chip")
                   .arg(pairOrNone(device.pair), fromSysfs(device.product)) +
               waiting;
    case Arrival::OtherSerial:
        return head +
               QStringLiteral("ein Chip %1, nicht %2")
                   .arg(serialText(device.serial), serialText(chip.serial.value_or(""))) +
               waiting;
    case Arrival::OtherPort:
        return head +
               QStringLiteral("ein Chip mit %1, doch ohne eigene Seriennummer ist der Chip nur "
                              "an seinem Port zu erkennen, %2")
                   .arg(pairOrNone(device.pair), portName(chip.port)) +
               waiting;
    case Arrival::TheChip:
        break;
    }
    return head + QStringLiteral("der Chip.");
}

QString twoChipsLine(const QString& serial, const std::vector<std::string>& ports) {
    QStringList names;
    for (const std::string& port : ports) {
        names << fromSysfs(port);
    }
    return QStringLiteral("Zwei Chips mit der Seriennummer %1 stecken jetzt (USB-Port %2): welcher "
                          "der geschriebene ist, lässt sich nicht sagen. rarizoz --show --port "
                          "PORT zeigt jeden.")
        .arg(serial, names.join(QStringLiteral(", ")));
}

ReplugReport replugReport(const BackChip& chip) {
    const driver::UsbPair shown = chip.device.pair.value_or(driver::UsbPair{});
    ReplugReport report;
    report.text = QStringLiteral("Wieder da an %1: VID/PID %2\n")
                      .arg(portName(chip.device.name), pairOrNone(chip.device.pair));
    for (const QString& line : channelLines(chip.interfaces, QStringLiteral("  "))) {
        report.text += line + QLatin1Char('\n');
    }
    if (chip.interfaces.empty()) {
        report.text += QStringLiteral("  Kein Kanal zu sehen.\n");
    }
    switch (driver::replugVerdict(chip.awaited, shown, chip.interfaces, chip.channels)) {
    case ReplugVerdict::Served:
        report.text += QStringLiteral("ftdi_sio hat jeden Kanal genommen: fertig.\n");
        break;
    case ReplugVerdict::NotServed:
        report.text += QStringLiteral("Der Chip hat seine neue VID/PID %1, doch ftdi_sio hält "
                                      "nicht jeden Kanal. ")
                           .arg(pairName(chip.awaited.after)) +
                       notServedWhy(chip) + QLatin1Char('\n');
        break;
    case ReplugVerdict::NotKept:
        report.text += QStringLiteral("Der Chip zeigt wieder seine alte VID/PID %1: er hat das "
                                      "Geschriebene nicht behalten, obwohl es sich zurücklesen "
                                      "ließ. Manche Nachbauten tun das.\n")
                           .arg(pairName(chip.awaited.before)) +
                       backupText(chip.backup) + QLatin1Char('\n');
        report.status = kExitFailed;
        break;
    case ReplugVerdict::OtherPair:
        report.text += QStringLiteral("Der Chip zeigt %1, weder die geschriebene VID/PID %2 noch "
                                      "die alte %3.\n")
                           .arg(pairOrNone(chip.device.pair), pairName(chip.awaited.after),
                                pairName(chip.awaited.before)) +
                       backupText(chip.backup) + QLatin1Char('\n');
        report.status = kExitFailed;
        break;
    }
    return report;
}

QString noReplugLine(bool interrupted, int seconds, bool unplugged, const QString& chipArgument) {
    QString head;
    if (interrupted) {
        head = QStringLiteral("Warten beendet.");
    } else if (unplugged) {
        head = QStringLiteral("Das Gerät wurde ausgesteckt, kam aber in %1 s nicht wieder.")
                   .arg(seconds);
    } else {
        head = QStringLiteral("In %1 s kam das Gerät nicht wieder.").arg(seconds);
    }
    return head + QStringLiteral(" Geschrieben ist es; rarizoz --show %1 sagt nach dem erneuten "
                                 "Anschliessen den Rest.")
                      .arg(chipArgument);
}

} // namespace rarizoz::cli

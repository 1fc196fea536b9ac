#include "cli/binding_steps.hpp"

#include "cli/console.hpp"
#include "driver/system_root.hpp"
#include "platform/toolkit/text.hpp"

#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

namespace rarizoz::cli {

namespace fs = std::filesystem;
using driver::InterfaceDriver;
using driver::RuleState;
using driver::UsbPair;

namespace {

QString channelName(const InterfaceDriver& interface) {
    return QStringLiteral("Kanal ") + QChar(static_cast<char16_t>(u'A' + interface.number));
}

bool isRoot() {
    return ::geteuid() == 0;
}

} // namespace

QString pairName(UsbPair pair) {
    return QString::fromStdString(driver::pairText(pair));
}

QString pathName(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<d2xx::ChipOnBus> findChip(const ChipName& name, Quiet quiet) {
    std::variant<d2xx::ChipOnBus, FT_STATUS> found =
        name.byPort() ? d2xx::chipAtPortPath(name.port.toStdString())
                      : d2xx::chipWithSerial(toolkit::toLatin1(name.serial));
    if (auto* chip = std::get_if<d2xx::ChipOnBus>(&found)) {
        return std::move(*chip);
    }
    if (quiet == Quiet::Yes) {
        return std::nullopt;
    }
    switch (std::get<FT_STATUS>(found)) {
    case FT_DEVICE_NOT_FOUND:
        printError(name.byPort()
                       ? noChipAtPortLine(name.port)
                       : name.serial + QStringLiteral(": Kein FTDI-Chip mit dieser Seriennummer."));
        break;
    case FT_INVALID_ARGS:
        printError(sharedSerialLine(name.serial));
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

QString portList(const std::vector<InterfaceDriver>& interfaces) {
    QStringList ports;
    for (const InterfaceDriver& interface : interfaces) {
        for (const std::string& port : interface.ports) {
            ports << QString::fromStdString(port);
        }
    }
    return ports.join(QStringLiteral(", "));
}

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

QStringList channelLines(const std::vector<InterfaceDriver>& interfaces, const QString& indent) {
    QStringList lines;
    for (const InterfaceDriver& interface : interfaces) {
        lines << indent + channelLine(interface);
    }
    return lines;
}

bool refusedWithoutRoot(const QString& command) {
    if (isRoot()) {
        return false;
    }
    printError(
        QStringLiteral("%1 braucht Root-Rechte: sudo rarizoz %1; nichts geändert.").arg(command));
    return true;
}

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

} // namespace rarizoz::cli

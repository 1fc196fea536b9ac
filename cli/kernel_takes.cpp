#include "cli/kernel_takes.hpp"

#include "cli/binding_steps.hpp"
#include "driver/system_root.hpp"
#include "driver/usb_modalias.hpp"

#include <string>
#include <variant>
#include <vector>

namespace rarizoz::cli {

namespace {

using driver::CannotTell;
using driver::DoesNotTake;
using driver::KernelTakes;
using driver::Takes;
using driver::UsbPair;

QString kernelName() {
    return QStringLiteral("Kernel ") +
           QString::fromStdString(driver::modulesDirectory().filename().string());
}

// ", nur Kanal B" where the table names fewer channels than the chip has.
QString channelsTaken(const Takes& takes, int channels) {
    if (static_cast<int>(takes.interfaces.size()) >= channels) {
        return {};
    }
    QStringList names;
    for (const int number : takes.interfaces) {
        names << QStringLiteral("Kanal ") + QChar(static_cast<char16_t>(u'A' + number));
    }
    return QStringLiteral(", nur ") + names.join(QStringLiteral(", "));
}

QString noFtdiSio() {
    return kernelName() + QStringLiteral(": kein ftdi_sio in ") +
           QString::fromLatin1(driver::kModulesAlias) + QStringLiteral(" oder ") +
           QString::fromLatin1(driver::kModulesBuiltinAlias);
}

QString cannotTell(const CannotTell& reason, UsbPair pair) {
    QString why = pathName(reason.path);
    switch (reason.reason) {
    case CannotTell::Reason::NoSuchFile:
        why += QStringLiteral(" fehlt");
        break;
    case CannotTell::Reason::Unreadable:
        why += QStringLiteral(" lässt sich nicht lesen (") + errorText(reason.error) +
               QLatin1Char(')');
        break;
    }
    return QStringLiteral("Ob ftdi_sio %1 von sich aus nimmt, lässt sich hier nicht sagen: ")
               .arg(pairName(pair)) +
           why;
}

} // namespace

KernelTakes kernelTakes(const d2xx::ChipOnBus& chip, UsbPair pair) {
    const std::vector<driver::UsbInterfaceIds> interfaces =
        driver::ftdiChipInterfaces(pair, chip.bcdDevice, chip.channels);
    return driver::ftdiSioTakes(driver::modulesDirectory(), interfaces);
}

QString kernelTakesLine(const d2xx::ChipOnBus& chip) {
    const UsbPair pair = pairOf(chip);
    return shownLine(kernelTakes(chip, pair), pair, chip.channels);
}

QString shownLine(const KernelTakes& answer, UsbPair pair, int channels) {
    if (const auto* takes = std::get_if<Takes>(&answer)) {
        return kernelName() +
               QStringLiteral(": ftdi_sio nimmt %1 von sich aus").arg(pairName(pair)) +
               channelsTaken(*takes, channels);
    }
    if (const auto* notTaken = std::get_if<DoesNotTake>(&answer)) {
        if (!notTaken->driverListed) {
            return noFtdiSio();
        }
        return kernelName() +
               QStringLiteral(": ftdi_sio nimmt %1 nicht von sich aus").arg(pairName(pair));
    }
    return cannotTell(std::get<CannotTell>(answer), pair);
}

QString newPairLine(const KernelTakes& answer, UsbPair pair, int channels, const QString& chip) {
    if (const auto* takes = std::get_if<Takes>(&answer)) {
        return QStringLiteral("Nach dem erneuten Anschliessen nimmt ftdi_sio (%1) den Chip mit %2 "
                              "von sich aus")
                   .arg(kernelName(), pairName(pair)) +
               channelsTaken(*takes, channels) + QLatin1Char('.');
    }
    if (const auto* notTaken = std::get_if<DoesNotTake>(&answer)) {
        if (!notTaken->driverListed) {
            return noFtdiSio() + QLatin1Char('.');
        }
        return QStringLiteral("ftdi_sio (%1) nimmt %2 nicht von sich aus: nach dem erneuten "
                              "Anschliessen braucht es sudo rarizoz --bind %3.")
            .arg(kernelName(), pairName(pair), chip);
    }
    return cannotTell(std::get<CannotTell>(answer), pair) + QLatin1Char('.');
}

std::optional<QString> newPairLine(const ChipName& name, UsbPair pair) {
    const std::optional<d2xx::ChipOnBus> chip = findChip(name, Quiet::Yes);
    if (!chip) {
        return std::nullopt;
    }
    return newPairLine(kernelTakes(*chip, pair), pair, chip->channels, name.argument());
}

} // namespace rarizoz::cli

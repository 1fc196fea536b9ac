#include "cli/command_steps.hpp"

#include "cli/console.hpp"
#include "device/listed_serial.hpp"
#include "device/program_data.hpp"
#include "device/status_text.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"
#include "ui/vid_pid_change.hpp"

#include <QStringList>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

namespace rarizoz::cli {

namespace {

// The labels of a failed family query and of a failed query of the open channel, after the
// functions, as the window's labels name theirs.
constexpr std::string_view kLabelChipFamily = "chipFamilyOf";
constexpr std::string_view kLabelDeviceInfo = "FT_GetDeviceInfo";

// The text up to the first NUL, or the whole buffer when it holds none.
template <std::size_t N> std::string textOf(const char (&buffer)[N]) {
    return std::string(buffer, ::strnlen(buffer, N));
}

} // namespace

bool failed(const QString& name, std::string_view label, FT_STATUS status) {
    if (status == FT_OK) {
        return false;
    }
    printError(deviceFailure(name, label, status));
    return true;
}

Record::Record() {
    device::prepareProgramData(data, manufacturer, manufacturerId, description, serialNumber);
}

ChipName ChipName::of(const Invocation& invocation) {
    return ChipName{invocation.serial, invocation.port};
}

QString ChipName::shown() const {
    return byPort() ? QStringLiteral("USB-Port ") + port : serial;
}

QString ChipName::argument() const {
    return byPort() ? QStringLiteral("--port ") + port : shellWord(serial);
}

QString sharedSerialLine(const QString& serial) {
    QStringList ports;
    const auto found = d2xx::chipsWithSerialOnBus(toolkit::toLatin1(serial));
    if (const auto* chips = std::get_if<std::vector<d2xx::ChipOnBus>>(&found)) {
        for (const d2xx::ChipOnBus& chip : *chips) {
            ports << QString::fromStdString(chip.portPath);
        }
    }
    QString line = serial + QStringLiteral(": Mehrere Chips tragen diese Seriennummer");
    if (ports.size() > 1) {
        line += QStringLiteral(", an den USB-Ports ") + ports.join(QStringLiteral(", "));
    }
    line += QStringLiteral("; rarizoz nimmt keinen von ihnen. --port nennt einen an Stelle der "
                           "Seriennummer");
    return line + (ports.isEmpty() ? QStringLiteral(" (rarizoz --list zeigt die Ports).")
                                   : QStringLiteral(", etwa --port %1.").arg(ports.front()));
}

QString noChipAtPortLine(const QString& port) {
    return QStringLiteral("USB-Port %1: Dort steckt kein FTDI-Chip (rarizoz --list zeigt, wo "
                          "welcher steckt).")
        .arg(port);
}

FT_STATUS openAtPort(const std::string& portPath, FT_HANDLE* handle) {
    const std::optional<DWORD> location = d2xx::locationOfPortPath(portPath);
    if (!location) {
        return FT_DEVICE_NOT_FOUND;
    }
    return FT_OpenEx(reinterpret_cast<void*>(static_cast<std::uintptr_t>(*location)),
                     FT_OPEN_BY_LOCATION, handle);
}

bool OpenChip::open() {
    if (found_ || chip_.byPort()) {
        const FT_STATUS status =
            found_ ? openFound() : openAtPort(chip_.port.toStdString(), &handle_);
        if (status == FT_DEVICE_NOT_FOUND && chip_.byPort()) {
            printError(noChipAtPortLine(chip_.port));
            return false;
        }
        return !failed(name_, device::kLabelOpenByLocation, status);
    }
    std::string text = toolkit::toLatin1(name_);
    const FT_STATUS status = FT_OpenEx(text.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle_);
    if (status == FT_INVALID_ARGS) {
        printError(sharedSerialLine(name_));
        return false;
    }
    return !failed(name_, device::kLabelOpenBySerial, status);
}

// Another chip at the place now is not the one found: closed again, FT_DEVICE_NOT_FOUND.
FT_STATUS OpenChip::openFound() {
    const FT_STATUS status = openAtPort(found_->portPath, &handle_);
    if (status != FT_OK) {
        return status;
    }
    const std::optional<d2xx::DeviceRow> channelA = d2xx::channelRow(*found_, 0);
    char shown[FT_SERIAL_NUMBER_BUF_SIZE] = {};
    if (channelA && FT_GetDeviceInfo(handle_, nullptr, nullptr, shown, nullptr, nullptr) == FT_OK &&
        textOf(shown) == device::listedSerial(channelA->serialNumber)) {
        return FT_OK;
    }
    FT_Close(handle_);
    return FT_DEVICE_NOT_FOUND;
}

bool OpenChip::openAt(const std::string& portPath) {
    return !failed(name_, device::kLabelOpenByLocation, openAtPort(portPath, &handle_));
}

std::optional<std::string> OpenChip::listedSerial() const {
    char shown[FT_SERIAL_NUMBER_BUF_SIZE] = {};
    if (failed(name_, kLabelDeviceInfo,
               FT_GetDeviceInfo(handle_, nullptr, nullptr, shown, nullptr, nullptr))) {
        return std::nullopt;
    }
    return textOf(shown);
}

bool OpenChip::reset() {
    return !failed(name_, device::kLabelReset, FT_ResetDevice(handle_));
}

bool OpenChip::read(Record& record) {
    return !failed(name_, device::kLabelRead, FT_EE_Read(handle_, &record.data));
}

std::optional<ExitStatus> OpenChip::openAndRead(Record& record) {
    if (!open()) {
        return kExitFailed;
    }
    if (!reset() || !read(record)) {
        return close(kExitFailed);
    }
    return std::nullopt;
}

ExitStatus OpenChip::close(ExitStatus status) {
    return failed(name_, device::kLabelClose, FT_Close(handle_)) ? kExitFailed : status;
}

std::optional<d2xx::ChipFamily> familyOf(const OpenChip& chip) {
    const std::variant<d2xx::ChipFamily, FT_STATUS> family = d2xx::chipFamilyOf(chip.handle());
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&family)) {
        failed(chip.name(), kLabelChipFamily, *status);
        return std::nullopt;
    }
    return std::get<d2xx::ChipFamily>(family);
}

QString familyName(d2xx::ChipFamily family) {
    return QString::fromLatin1(d2xx::chipTypeName(family));
}

QString pairText(WORD vendorId, WORD productId) {
    return Unit1::hexId(vendorId) + QLatin1Char(':') + Unit1::hexId(productId);
}

QString familyPairText(d2xx::ChipFamily family) {
    return pairText(Unit1::kFtdiVendorId, d2xx::defaultProductId(family));
}

QString windowText(const char* text) {
    return toolkit::displayText(QString::fromUtf8(text));
}

std::optional<ExitStatus> refusedWrite(const QString& question, const Invocation& invocation) {
    switch (askConsent(question, invocation.yes)) {
    case Consent::Given:
        return std::nullopt;
    case Consent::Declined:
        printError(QStringLiteral("Nichts geändert."));
        return kExitFailed;
    case Consent::NoTerminal:
        printError(
            QStringLiteral("Ohne Terminal schreibt rarizoz nur mit --yes; nichts geändert."));
        return kExitUsage;
    }
    return kExitFailed;
}

std::optional<ExitStatus> refusedWithoutTerminal(const Invocation& invocation) {
    if (invocation.yes || invocation.dryRun || ::isatty(STDIN_FILENO) != 0) {
        return std::nullopt;
    }
    return refusedWrite(QString(), invocation);
}

std::optional<ExitStatus> failedWrite(OpenChip& chip, const CommandBackups& backups,
                                      std::string_view label, FT_STATUS status,
                                      const std::optional<QString>& rescueFile) {
    if (status == d2xx::kWriteStopped && backups.called()) {
        return chip.close(kExitFailed);
    }
    if (!failed(chip.name(), label, status)) {
        return std::nullopt;
    }
    // The library refuses a family or EEPROM part it does not write before any word goes out;
    // a part whose upper half shows data of its own only after the lower half's words went in
    // gets those words back.
    if (status == FT_NOT_SUPPORTED) {
        printError(chip.name() +
                   (backups.putBack()
                        ? QStringLiteral(": Dieses EEPROM schreibt rarizoz nicht; die Wörter, "
                                         "die schon geschrieben waren, sind zurückgeschrieben "
                                         "und verglichen: Der Chip ist, wie er war.")
                        : QStringLiteral(": Dieses EEPROM schreibt rarizoz nicht; nichts "
                                         "geschrieben.")));
    } else if (backups.putBack()) {
        printError(chip.name() + QStringLiteral(": Die Wörter, die schon geschrieben waren, sind "
                                                "zurückgeschrieben und verglichen: Der Chip "
                                                "ist, wie er war."));
    }
    if (status == d2xx::kNotRestored) {
        const std::optional<QString> file = rescueFile ? rescueFile : backups.storedPath();
        printError(halfWrittenLine(chip.name(), file));
    }
    return chip.close(kExitFailed);
}

} // namespace rarizoz::cli

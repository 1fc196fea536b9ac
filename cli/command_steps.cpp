#include "cli/command_steps.hpp"

#include "cli/console.hpp"
#include "device/program_data.hpp"
#include "device/status_text.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"

namespace rarizoz::cli {

namespace {

// The label of a failed open by place, after the function, as the window's labels name
// theirs.
constexpr std::string_view kLabelOpenAt = "openByPortPath";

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

bool OpenChip::open() {
    std::string text = toolkit::toLatin1(name_);
    return !failed(name_, device::kLabelOpen,
                   FT_OpenEx(text.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle_));
}

bool OpenChip::openAt(const std::string& portPath) {
    return !failed(name_, kLabelOpenAt, d2xx::openByPortPath(portPath, &handle_));
}

bool OpenChip::reset() {
    return !failed(name_, device::kLabelReset, FT_ResetDevice(handle_));
}

bool OpenChip::read(Record& record) {
    return !failed(name_, device::kLabelRead, FT_EE_Read(handle_, &record.data));
}

ExitStatus OpenChip::close(ExitStatus status) {
    return failed(name_, device::kLabelClose, FT_Close(handle_)) ? kExitFailed : status;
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

std::optional<ExitStatus> failedWrite(OpenChip& chip, const CommandBackups& backups,
                                      std::string_view label, FT_STATUS status,
                                      const std::optional<QString>& rescueFile) {
    if (status == d2xx::kWriteStopped && backups.called()) {
        return chip.close(kExitFailed);
    }
    if (!failed(chip.name(), label, status)) {
        return std::nullopt;
    }
    // The library refuses a family or EEPROM part it does not write before any word goes out.
    if (status == FT_NOT_SUPPORTED) {
        printError(chip.name() +
                   QStringLiteral(": Dieses EEPROM schreibt rarizoz nicht; nichts geschrieben."));
    }
    if (status == d2xx::kNotRestored) {
        const std::optional<QString> file = rescueFile ? rescueFile : backups.storedPath();
        printError(halfWrittenLine(chip.name(), file));
    }
    return chip.close(kExitFailed);
}

} // namespace rarizoz::cli

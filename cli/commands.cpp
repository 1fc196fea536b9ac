#include "cli/commands.hpp"

#include "cli/backups.hpp"
#include "cli/console.hpp"
#include "device/ftd2xx.h"
#include "device/program_data.hpp"
#include "device/status_text.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"
#include "ui/vid_pid_change.hpp"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace rarizoz::cli {

namespace {

// The labels of a failed whole-image write and of a failed family query, after the
// functions, as the window's labels name theirs.
constexpr std::string_view kLabelWriteImage = "writeEepromImage";
constexpr std::string_view kLabelChipFamily = "chipFamilyOf";

// A text of the window's change, with the line ends of a terminal.
QString windowText(const char* text) {
    return toolkit::displayText(QString::fromUtf8(text));
}

// Prints the failure when there is one.
bool failed(const QString& serial, std::string_view label, FT_STATUS status) {
    if (status == FT_OK) {
        return false;
    }
    printError(deviceFailure(serial, label, status));
    return true;
}

// The EEPROM record with its own string buffers.
struct Record {
    Record() {
        device::prepareProgramData(data, manufacturer, manufacturerId, description, serialNumber);
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    FT_PROGRAM_DATA data{};
    char manufacturer[FT_MANUFACTURER_BUF_SIZE] = {};
    char manufacturerId[FT_MANUFACTURER_ID_BUF_SIZE] = {};
    char description[FT_DESCRIPTION_BUF_SIZE] = {};
    char serialNumber[FT_SERIAL_NUMBER_BUF_SIZE] = {};
};

// One chip, open from open() to close(), as the window's handlers hold it.
class OpenChip {
public:
    explicit OpenChip(const QString& serial) : serial_(serial) {}

    bool open() {
        std::string text = toolkit::toLatin1(serial_);
        return !failed(serial_, device::kLabelOpen,
                       FT_OpenEx(text.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle_));
    }
    bool reset() { return !failed(serial_, device::kLabelReset, FT_ResetDevice(handle_)); }
    bool read(Record& record) {
        return !failed(serial_, device::kLabelRead, FT_EE_Read(handle_, &record.data));
    }
    // The status so far, or a failure when the close fails.
    ExitStatus close(ExitStatus status) {
        return failed(serial_, device::kLabelClose, FT_Close(handle_)) ? kExitFailed : status;
    }

    FT_HANDLE handle() const { return handle_; }
    const QString& serial() const { return serial_; }

private:
    QString serial_;
    FT_HANDLE handle_ = nullptr;
};

// Before a write: consent, from the terminal or from --yes.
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

QString listedText(const char* buffer, std::size_t size) {
    return toolkit::fromLatin1(std::string_view(buffer, ::strnlen(buffer, size)));
}

ExitStatus listChips() {
    DWORD count = 0;
    if (failed(QString(), device::kLabelGetFTDeviceCount,
               FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY))) {
        return kExitFailed;
    }
    if (count > Unit1::kMaxListedDevices) {
        return kExitDone;
    }
    ExitStatus status = kExitDone;
    for (DWORD i = 0; i < count; ++i) {
        const QString caption = QStringLiteral("Gerät ") + QString::number(i + 1);
        void* index = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i));
        char serial[FT_SERIAL_NUMBER_BUF_SIZE] = {};
        char description[FT_DESCRIPTION_BUF_SIZE] = {};
        if (failed(caption, device::kLabelGetFTDeviceSerialNo,
                   FT_ListDevices(index, serial, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER)) ||
            failed(caption, device::kLabelGetFTDeviceDescription,
                   FT_ListDevices(index, description, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION))) {
            status = kExitFailed;
            continue;
        }
        printOut(caption + QLatin1Char('\t') + listedText(serial, sizeof serial) +
                 QLatin1Char('\t') + listedText(description, sizeof description) +
                 QLatin1Char('\n'));
    }
    return status;
}

// The family of the open chip; nothing, with the failure printed, when it cannot be told.
std::optional<d2xx::ChipFamily> familyOf(const OpenChip& chip) {
    const std::variant<d2xx::ChipFamily, FT_STATUS> family = d2xx::chipFamilyOf(chip.handle());
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&family)) {
        failed(chip.serial(), kLabelChipFamily, *status);
        return std::nullopt;
    }
    return std::get<d2xx::ChipFamily>(family);
}

QString familyName(d2xx::ChipFamily family) {
    return QString::fromLatin1(d2xx::chipTypeName(family));
}

// "0403:6010": the pair FTDI gives the chips of that family.
QString familyPairText(d2xx::ChipFamily family) {
    return Unit1::hexId(Unit1::kFtdiVendorId) + QLatin1Char(':') +
           Unit1::hexId(d2xx::defaultProductId(family));
}

ExitStatus showChip(const QString& serial) {
    OpenChip chip(serial);
    if (!chip.open()) {
        return kExitFailed;
    }
    Record record;
    if (!chip.reset() || !chip.read(record)) {
        return chip.close(kExitFailed);
    }
    printOut(QStringLiteral("Vendor ID: ") + Unit1::hexId(record.data.VendorId) +
             QStringLiteral("\nProduct ID: ") + Unit1::hexId(record.data.ProductId) +
             QLatin1Char('\n'));
    const std::optional<d2xx::ChipFamily> family = familyOf(chip);
    if (!family) {
        return chip.close(kExitFailed);
    }
    printOut(QStringLiteral("Familie: %1, FTDI Standard %2\n")
                 .arg(familyName(*family), familyPairText(*family)));
    return chip.close(kExitDone);
}

// After a write, once the backups have had their say: the exit status when the write did
// not take place or failed, with the device closed. A chip that may be left half-written
// gets the command that puts its backup back.
std::optional<ExitStatus> failedWrite(OpenChip& chip, const CommandBackups& backups,
                                      std::string_view label, FT_STATUS status) {
    if (status == d2xx::kWriteStopped && backups.called()) {
        return chip.close(kExitFailed);
    }
    if (!failed(chip.serial(), label, status)) {
        return std::nullopt;
    }
    if (status == d2xx::kNotRestored && backups.storedPath()) {
        printError(
            chip.serial() +
            QStringLiteral(": Das EEPROM kann halb beschrieben sein; zurück mit --restore ") +
            *backups.storedPath() + QStringLiteral(" --serial ") + chip.serial());
    }
    return chip.close(kExitFailed);
}

// Writes the record with FTDI's vendor ID and that product ID, with a backup of the image it
// replaces, and closes the chip; `done` is said when it worked.
ExitStatus writeIds(OpenChip& chip, Record& record, WORD productId, const Invocation& invocation,
                    const QString& done) {
    record.data.VendorId = Unit1::kFtdiVendorId;
    record.data.ProductId = productId;

    CommandBackups backups(invocation.noBackup);
    const FT_STATUS status = FT_EE_Program(chip.handle(), &record.data);
    backups.report();
    if (const auto stopped = failedWrite(chip, backups, device::kLabelProgram, status)) {
        return *stopped;
    }
    const ExitStatus closed = chip.close(kExitDone);
    printOut(done + QLatin1Char('\n'));
    return closed;
}

ExitStatus resetChip(const Invocation& invocation) {
    if (const auto refused = refusedWrite(windowText(Unit1::kConfirmationText), invocation)) {
        return *refused;
    }
    OpenChip chip(invocation.serial);
    if (!chip.open()) {
        return kExitFailed;
    }
    Record record;
    if (!chip.reset() || !chip.read(record)) {
        return chip.close(kExitFailed);
    }
    if (record.data.VendorId == Unit1::kFtdiVendorId ||
        record.data.ProductId == Unit1::kFtdiProductId) {
        printOut(windowText(Unit1::kAlreadyDefaultText) + QLatin1Char('\n'));
        return chip.close(kExitDone);
    }
    return writeIds(chip, record, Unit1::kFtdiProductId, invocation, windowText(Unit1::kDoneText));
}

// What --reset --family-pid works on: the chip's record and its family.
struct FamilyLook {
    Record record;
    d2xx::ChipFamily family = d2xx::ChipFamily::FT232R;

    WORD productId() const { return d2xx::defaultProductId(family); }
};

// Opens, resets and reads the chip and tells its family. The exit status when the command
// ends here, with the chip closed: a failure, or a chip that holds its family's pair.
std::optional<ExitStatus> lookAtFamily(OpenChip& chip, FamilyLook& look) {
    if (!chip.open()) {
        return kExitFailed;
    }
    if (!chip.reset() || !chip.read(look.record)) {
        return chip.close(kExitFailed);
    }
    const std::optional<d2xx::ChipFamily> family = familyOf(chip);
    if (!family) {
        return chip.close(kExitFailed);
    }
    look.family = *family;
    // Only the exact pair: 0403 with another family's PID is what this command mends.
    if (look.record.data.VendorId == Unit1::kFtdiVendorId &&
        look.record.data.ProductId == look.productId()) {
        printOut(QStringLiteral("Die VID/PID ist bereits FTDI Standard für %1: %2\n")
                     .arg(familyName(look.family), familyPairText(look.family)));
        return chip.close(kExitDone);
    }
    return std::nullopt;
}

// The question names the pair, so the chip is read before it is asked. It is not held open
// while the question waits: its serial port would be gone meanwhile, and an interrupt would
// leave the kernel's driver detached. An answer therefore takes a second look.
ExitStatus resetToFamilyPair(const Invocation& invocation) {
    std::optional<d2xx::ChipFamily> agreed;
    if (!invocation.yes) {
        OpenChip chip(invocation.serial);
        FamilyLook look;
        if (const auto ended = lookAtFamily(chip, look)) {
            return *ended;
        }
        if (chip.close(kExitDone) != kExitDone) {
            return kExitFailed;
        }
        const QString question =
            QStringLiteral("Neue VID/PID von %1: %2, FTDI Standard für %3.\n")
                .arg(invocation.serial, familyPairText(look.family), familyName(look.family)) +
            windowText(Unit1::kConfirmationText);
        if (const auto refused = refusedWrite(question, invocation)) {
            return *refused;
        }
        agreed = look.family;
    }
    OpenChip chip(invocation.serial);
    FamilyLook look;
    if (const auto ended = lookAtFamily(chip, look)) {
        return *ended;
    }
    if (agreed && d2xx::defaultProductId(*agreed) != look.productId()) {
        printError(chip.serial() +
                   QStringLiteral(": Unter dieser Seriennummer ist jetzt ein Chip einer "
                                  "anderen Familie; nichts geändert."));
        return chip.close(kExitFailed);
    }
    const QString done =
        QStringLiteral("VID/PID in %1 geändert!\n").arg(familyPairText(look.family)) +
        windowText(Unit1::kDoneText).section(QLatin1Char('\n'), 1);
    return writeIds(chip, look.record, look.productId(), invocation, done);
}

// Larger than any EEPROM: what a file holds beyond this is not read.
constexpr qint64 kMaxImageFile = 512;

QString refusalText(d2xx::ImageRefusal refusal, const QString& file, qint64 fileSize) {
    switch (refusal) {
    case d2xx::ImageRefusal::WrongSize:
        return QStringLiteral("%1 hat %2 Bytes, nicht die Größe des EEPROM")
            .arg(file)
            .arg(fileSize);
    case d2xx::ImageRefusal::BadChecksum:
        return QStringLiteral("die Prüfsumme von %1 stimmt nicht").arg(file);
    case d2xx::ImageRefusal::OtherChip:
        return QStringLiteral("%1 ist das EEPROM eines anderen Chips").arg(file);
    }
    return file;
}

ExitStatus restoreChip(const Invocation& invocation) {
    QFile file(invocation.file);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(invocation.file + QStringLiteral(": ") + file.errorString());
        return kExitFailed;
    }
    const qint64 fileSize = file.size();
    const QByteArray bytes = file.read(kMaxImageFile);
    const QString question =
        QStringLiteral("Das EEPROM von %1 wird mit %2 überschrieben.\nWollen sie das wirklich tun?")
            .arg(invocation.serial, invocation.file);
    if (const auto refused = refusedWrite(question, invocation)) {
        return *refused;
    }
    OpenChip chip(invocation.serial);
    if (!chip.open()) {
        return kExitFailed;
    }
    if (!chip.reset()) {
        return chip.close(kExitFailed);
    }

    CommandBackups backups(invocation.noBackup);
    const d2xx::ImageWriteResult result = d2xx::writeEepromImage(
        chip.handle(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())));
    backups.report();
    if (const auto* refusal = std::get_if<d2xx::ImageRefusal>(&result)) {
        printError(chip.serial() + QStringLiteral(": ") +
                   refusalText(*refusal, invocation.file, fileSize) +
                   QStringLiteral("; nichts geschrieben."));
        return chip.close(kExitFailed);
    }
    if (const auto stopped =
            failedWrite(chip, backups, kLabelWriteImage, std::get<FT_STATUS>(result))) {
        return *stopped;
    }
    const ExitStatus closed = chip.close(kExitDone);
    if (backups.called()) {
        printOut(QStringLiteral("EEPROM aus %1 zurückgeschrieben und Wort für Wort verglichen.\n"
                                "Die Änderung wird erst nach erneuten anschliessen des Gerätes "
                                "sichtbar.\n")
                     .arg(invocation.file));
    } else {
        printOut(QStringLiteral("Das EEPROM hält bereits, was %1 enthält; nichts geschrieben.\n")
                     .arg(invocation.file));
    }
    return closed;
}

} // namespace

ExitStatus runCommand(const Invocation& invocation) {
    switch (invocation.command) {
    case Command::Help:
        printOut(helpText());
        return kExitDone;
    case Command::Version:
        printOut(versionText());
        return kExitDone;
    case Command::List:
        return listChips();
    case Command::Show:
        return showChip(invocation.serial);
    case Command::Reset:
        return invocation.familyPid ? resetToFamilyPair(invocation) : resetChip(invocation);
    case Command::Restore:
        return restoreChip(invocation);
    case Command::Window:
        break;
    }
    return kExitUsage;
}

} // namespace rarizoz::cli

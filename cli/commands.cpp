#include "cli/commands.hpp"

#include "cli/backups.hpp"
#include "cli/bind.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/image_file.hpp"
#include "cli/kernel_takes.hpp"
#include "cli/rescue.hpp"
#include "device/ftd2xx.h"
#include "device/status_text.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"
#include "ui/vid_pid_change.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
        failed(chip.name(), kLabelChipFamily, *status);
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
    // Before the chip is opened: opening takes the kernel's driver off it for the while.
    const QStringList drivers = driverLines(serial) + kernelTakesLines(serial);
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
    if (!drivers.isEmpty()) {
        printOut(drivers.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return chip.close(kExitDone);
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
        printError(chip.name() +
                   QStringLiteral(": Unter dieser Seriennummer ist jetzt ein Chip einer "
                                  "anderen Familie; nichts geändert."));
        return chip.close(kExitFailed);
    }
    const QString done =
        QStringLiteral("VID/PID in %1 geändert!\n").arg(familyPairText(look.family)) +
        windowText(Unit1::kDoneText).section(QLatin1Char('\n'), 1);
    return writeIds(chip, look.record, look.productId(), invocation, done);
}

QString refusalText(d2xx::ImageRefusal refusal, const QString& file, std::size_t fileSize) {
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
    const ImageFileResult file = readImageFile(invocation.file);
    if (const auto* failure = std::get_if<ImageFileFailure>(&file)) {
        printError(imageFileFailureText(invocation.file, *failure) +
                   QStringLiteral("; nichts geschrieben."));
        return kExitFailed;
    }
    const std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(file);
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
    const d2xx::ImageWriteResult result = d2xx::writeEepromImage(chip.handle(), bytes);
    backups.report();
    if (const auto* refusal = std::get_if<d2xx::ImageRefusal>(&result)) {
        printError(chip.name() + QStringLiteral(": ") +
                   refusalText(*refusal, invocation.file, bytes.size()) +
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
    case Command::Rescue:
        return rescueChip(invocation);
    case Command::Bind:
        return bindChip(invocation);
    case Command::Unbind:
        return unbindPair(invocation);
    case Command::Window:
        break;
    }
    return kExitUsage;
}

} // namespace rarizoz::cli

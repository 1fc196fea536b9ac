#include "cli/restore.hpp"

#include "cli/backups.hpp"
#include "cli/chip_naming.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/dry_run.hpp"
#include "cli/image_file.hpp"
#include "cli/replug_wait.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace rarizoz::cli {

namespace {

// The labels of a failed whole-image write and of a failed read before it, after the
// functions, as the window's labels name theirs.
constexpr std::string_view kLabelWriteImage = "writeEepromImage";
constexpr std::string_view kLabelRawRead = "readRawEeprom";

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

void sayRefused(const OpenChip& chip, d2xx::ImageRefusal refusal, const QString& file,
                std::size_t fileSize) {
    printError(chip.name() + QStringLiteral(": ") + refusalText(refusal, file, fileSize) +
               QStringLiteral("; nichts geschrieben."));
}

QString heldAlreadyLine(const QString& file) {
    return QStringLiteral("Das EEPROM hält bereits, was %1 enthält; nichts geschrieben.\n")
        .arg(file);
}

// Reads and judges the chip as the write does, so that the question names it and the words
// the write changes; the chip is not held open while the question waits. The exit status when
// the command ends here: a failure, a refusal, a chip that holds the file already, the end of
// a dry run.
std::optional<ExitStatus> lookAt(const Invocation& invocation, const ChipName& name,
                                 const std::vector<std::uint8_t>& bytes) {
    OpenChip chip(name);
    if (!chip.open()) {
        return kExitFailed;
    }
    if (!chip.reset()) {
        return chip.close(kExitFailed);
    }
    const std::optional<d2xx::ChipFamily> family = familyOf(chip);
    if (!family) {
        return chip.close(kExitFailed);
    }
    const ImageNaming named = imageNaming(chip, name, family, bytes);
    if (const auto* refusal = std::get_if<d2xx::ImageRefusal>(&named)) {
        sayRefused(chip, *refusal, invocation.file, bytes.size());
        return chip.close(kExitFailed);
    }
    if (const auto* status = std::get_if<FT_STATUS>(&named)) {
        // An EEPROM the library does not write: the write refuses it, as a dry run says.
        if (*status == FT_NOT_SUPPORTED && !invocation.dryRun) {
            return chip.close(kExitDone) == kExitDone ? std::nullopt : std::optional{kExitFailed};
        }
        if (*status == FT_NOT_SUPPORTED) {
            const CommandBackups unused(true);
            return failedWrite(chip, unused, kLabelWriteImage, *status).value_or(kExitFailed);
        }
        failed(chip.name(), kLabelRawRead, *status);
        return chip.close(kExitFailed);
    }
    const ChipNaming& naming = std::get<ChipNaming>(named);
    if (naming.words.empty()) {
        printOut(heldAlreadyLine(invocation.file));
        return chip.close(kExitDone);
    }
    const ExitStatus closed = chip.close(kExitDone);
    printNaming(naming);
    if (invocation.dryRun) {
        printNothingWritten();
        return closed;
    }
    return closed == kExitDone ? std::nullopt : std::optional{closed};
}

} // namespace

ExitStatus restoreChip(const Invocation& invocation) {
    const ImageFileResult file = readImageFile(invocation.file);
    if (const auto* failure = std::get_if<ImageFileFailure>(&file)) {
        printError(imageFileFailureText(invocation.file, *failure) +
                   QStringLiteral("; nichts geschrieben."));
        return kExitFailed;
    }
    const std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(file);
    if (const auto refused = refusedWithoutTerminal(invocation)) {
        return *refused;
    }
    const ChipName name = ChipName::of(invocation);
    if (const auto ended = lookAt(invocation, name, bytes)) {
        return *ended;
    }
    const QString question =
        QStringLiteral("Das EEPROM von %1 wird mit %2 überschrieben.\nWollen sie das wirklich tun?")
            .arg(name.shown(), invocation.file);
    if (const auto refused = refusedWrite(question, invocation)) {
        return *refused;
    }
    OpenChip chip(name);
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
        sayRefused(chip, *refusal, invocation.file, bytes.size());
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
        printOut(heldAlreadyLine(invocation.file));
    }
    return backups.called() ? awaitReplug({name, pairInImage(bytes)}, invocation, backups, closed)
                            : closed;
}

} // namespace rarizoz::cli

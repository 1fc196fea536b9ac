#include "cli/rescue.hpp"

#include "backup/backup_folder.hpp"
#include "backup/backup_name.hpp"
#include "cli/backups.hpp"
#include "cli/chip_naming.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/dry_run.hpp"
#include "cli/image_file.hpp"
#include "cli/replug_wait.hpp"
#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace rarizoz::cli {

namespace {

// The labels of the calls, as the window's labels name theirs.
constexpr std::string_view kLabelRawRead = "readRawEeprom";
constexpr std::string_view kLabelRescue = "rescueEepromImage";

using Bytes = std::vector<std::uint8_t>;

// A chip as the rescue saw it.
struct SeenChip {
    d2xx::ChipOnBus chip;
    std::variant<d2xx::RawEeprom, FT_STATUS> read;

    const d2xx::RawEeprom* raw() const { return std::get_if<d2xx::RawEeprom>(&read); }
    bool broken() const {
        return raw() != nullptr && raw()->state != d2xx::EepromImageState::Valid;
    }
};

QString typeName(const d2xx::ChipOnBus& chip) {
    return chip.family ? QString::fromLatin1(d2xx::chipTypeName(*chip.family))
                       : QStringLiteral("FTDI-Chip");
}

// A chip that may have no serial number is named by its family and where it sits.
QString chipName(const d2xx::ChipOnBus& chip) {
    return typeName(chip) + QStringLiteral(" an USB-Port ") + QString::fromStdString(chip.portPath);
}

QString partText(const d2xx::RawEeprom& raw) {
    return cli::partText(raw.part, raw.state == d2xx::EepromImageState::Blank);
}

// The serial number --restore takes for the chip: channel A's on a chip of several.
QString restoreSerial(const d2xx::ChipOnBus& chip) {
    return toolkit::fromLatin1(chip.serialNumber) +
           (chip.channels > 1 ? QStringLiteral("A") : QString());
}

// What was seen of the chip's EEPROM.
QString stateText(const SeenChip& seen) {
    const d2xx::RawEeprom* raw = seen.raw();
    if (raw == nullptr) {
        return QStringLiteral("nicht gelesen: ") +
               deviceFailure(QString(), kLabelRawRead, std::get<FT_STATUS>(seen.read));
    }
    switch (raw->state) {
    case d2xx::EepromImageState::Valid: {
        const QString serial = restoreSerial(seen.chip);
        return partText(*raw) + QStringLiteral(", gültiges Abbild, ") +
               (serial.isEmpty() ? QStringLiteral("ohne Seriennummer")
                                 : QStringLiteral("Seriennummer ") + serial);
    }
    case d2xx::EepromImageState::Blank:
        return partText(*raw) + QStringLiteral(", leer");
    case d2xx::EepromImageState::Invalid:
        return partText(*raw) + QStringLiteral(", Prüfsumme falsch");
    }
    return partText(*raw);
}

QString chipLine(const SeenChip& seen) {
    return chipName(seen.chip) + QStringLiteral(": ") + stateText(seen);
}

// Every FTDI chip on the bus, each opened on its channel A and read raw; nothing when
// the bus cannot be looked at (said on standard error).
std::optional<std::vector<SeenChip>> lookAtChips() {
    auto listed = d2xx::listChipsOnBus();
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&listed)) {
        printError(deviceFailure(QString(), "listChipsOnBus", *status));
        return std::nullopt;
    }
    std::vector<SeenChip> seen;
    for (d2xx::ChipOnBus& chip : std::get<std::vector<d2xx::ChipOnBus>>(listed)) {
        FT_HANDLE handle = nullptr;
        const FT_STATUS opened = openAtPort(chip.portPath, &handle);
        if (opened != FT_OK) {
            seen.push_back(SeenChip{std::move(chip), opened});
            continue;
        }
        auto read = d2xx::readRawEeprom(handle);
        FT_Close(handle);
        seen.push_back(SeenChip{std::move(chip), std::move(read)});
    }
    return seen;
}

std::vector<const SeenChip*> brokenAmong(const std::vector<SeenChip>& seen) {
    std::vector<const SeenChip*> broken;
    for (const SeenChip& chip : seen) {
        if (chip.broken()) {
            broken.push_back(&chip);
        }
    }
    return broken;
}

// The chip type a backup's name gives, when the file is named as backups are.
std::optional<std::string> backupChipType(const QString& file) {
    const std::string name = std::filesystem::path(file.toStdString()).filename().string();
    const std::optional<backup::BackupName> parsed = backup::parseBackupFileName(name);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->chipType;
}

bool sameType(const std::string& backupType, const d2xx::ChipOnBus& chip) {
    return chip.family && backupType == backup::safeNamePart(d2xx::chipTypeName(*chip.family));
}

QString refusalText(d2xx::RescueRefusal refusal, const QString& file, std::size_t fileSize) {
    switch (refusal) {
    case d2xx::RescueRefusal::ChipHoldsAnImage:
        return QStringLiteral("das EEPROM hält ein gültiges Abbild; ändern mit --restore DATEI "
                              "--serial SERIENNUMMER");
    case d2xx::RescueRefusal::PartNotWritten:
        return QStringLiteral("dieses EEPROM schreibt rarizoz nicht");
    case d2xx::RescueRefusal::WrongSize:
        return QStringLiteral("%1 hat %2 Bytes, nicht die Größe eines Abbilds für dieses EEPROM")
            .arg(file)
            .arg(fileSize);
    case d2xx::RescueRefusal::BadChecksum:
        return QStringLiteral("die Prüfsumme von %1 stimmt nicht").arg(file);
    case d2xx::RescueRefusal::OtherFactoryData:
        return QStringLiteral("%1 trägt die Werksdaten eines anderen Chips").arg(file);
    }
    return file;
}

// What the chip shows after the next plug-in: the image's own strings.
QString afterReplugText(const d2xx::ChipOnBus& chip, const Bytes& image) {
    const d2xx::DecodeResult decoded = d2xx::decodeEeprom(chip.family, image);
    const auto* contents = std::get_if<d2xx::EepromContents>(&decoded);
    const QString description =
        contents == nullptr ? QString() : toolkit::fromLatin1(contents->description);
    const QString serial = toolkit::fromLatin1(d2xx::storedSerialNumber(image));
    const QString serialText = d2xx::serialNumberEnabled(image) && !serial.isEmpty()
                                   ? QStringLiteral("die Seriennummer %1").arg(serial)
                                   : QStringLiteral("keine Seriennummer");
    return QStringLiteral("Nach erneuten anschliessen des Gerätes zeigt es %1 und die "
                          "Beschreibung \"%2\".\n")
        .arg(serialText, description);
}

// Says why nothing is written when not exactly one chip lacks a valid image.
ExitStatus noneTaken(const std::vector<SeenChip>& seen, std::size_t broken) {
    if (seen.empty()) {
        printError(QStringLiteral("Kein FTDI-Chip angeschlossen; nichts geschrieben."));
        return kExitFailed;
    }
    if (broken == 0) {
        printError(QStringLiteral("Jeder angeschlossene Chip hält ein gültiges Abbild; ändern "
                                  "mit --restore DATEI --serial SERIENNUMMER. Nichts "
                                  "geschrieben."));
    } else {
        printError(QStringLiteral("%1 Chips halten kein gültiges Abbild; rarizoz schreibt nur, "
                                  "wenn genau einer angeschlossen ist. Nichts geschrieben.")
                       .arg(broken));
    }
    for (const SeenChip& chip : seen) {
        printError(QStringLiteral("  ") + chipLine(chip));
    }
    return kExitFailed;
}

ExitStatus writeRescue(const Invocation& invocation) {
    const ImageFileResult file = readImageFile(invocation.file);
    if (const auto* failure = std::get_if<ImageFileFailure>(&file)) {
        printError(imageFileFailureText(invocation.file, *failure) +
                   QStringLiteral("; nichts geschrieben."));
        return kExitFailed;
    }
    const Bytes& image = std::get<Bytes>(file);
    const std::optional<std::vector<SeenChip>> seen = lookAtChips();
    if (!seen) {
        return kExitFailed;
    }
    const std::vector<const SeenChip*> broken = brokenAmong(*seen);
    if (broken.size() != 1) {
        return noneTaken(*seen, broken.size());
    }
    const SeenChip& target = *broken.front();
    const QString name = chipName(target.chip);
    if (const std::optional<std::string> type = backupChipType(invocation.file);
        type && !sameType(*type, target.chip)) {
        printError(name + QStringLiteral(": %1 ist die Sicherung eines %2; nichts geschrieben.")
                              .arg(invocation.file, QString::fromStdString(*type)));
        return kExitFailed;
    }
    const auto sayRefused = [&](d2xx::RescueRefusal refusal) {
        printError(name + QStringLiteral(": ") +
                   refusalText(refusal, invocation.file, image.size()) +
                   QStringLiteral("; nichts geschrieben."));
    };
    const auto planned = d2xx::planRescue(target.chip.family, target.raw()->raw, image);
    if (const auto* refusal = std::get_if<d2xx::RescueRefusal>(&planned)) {
        sayRefused(*refusal);
        return kExitFailed;
    }
    printNaming(
        rescueNaming(target.chip, *target.raw(), image, std::get<d2xx::RescueWrite>(planned)));
    if (invocation.dryRun) {
        printNothingWritten();
        return kExitDone;
    }
    const QString question = QStringLiteral("Das EEPROM des %1 (%2) wird mit %3 überschrieben.\n"
                                            "Wollen sie das wirklich tun?")
                                 .arg(name, stateText(target), invocation.file);
    if (const auto refused = refusedWrite(question, invocation)) {
        return *refused;
    }

    OpenChip chip(name);
    if (!chip.openAt(target.chip.portPath)) {
        return kExitFailed;
    }
    if (!chip.reset()) {
        return chip.close(kExitFailed);
    }
    CommandBackups backups(invocation.noBackup);
    const d2xx::RescueWriteResult result = d2xx::rescueEepromImage(chip.handle(), image);
    backups.report();
    if (const auto* refusal = std::get_if<d2xx::RescueRefusal>(&result)) {
        sayRefused(*refusal);
        return chip.close(kExitFailed);
    }
    // A rescue that could not be undone is mended with the same file again.
    if (const auto stopped = failedWrite(chip, backups, kLabelRescue, std::get<FT_STATUS>(result),
                                         invocation.file)) {
        return *stopped;
    }
    const ExitStatus closed = chip.close(kExitDone);
    printOut(QStringLiteral("EEPROM aus %1 geschrieben und Wort für Wort verglichen.\n")
                 .arg(invocation.file) +
             afterReplugText(target.chip, image));
    // Its serial is the image's now: until the replug it is known by its port alone.
    const ChipName place{QString(), QString::fromStdString(target.chip.portPath)};
    return awaitReplug({place, pairInImage(image), false}, invocation, backups, closed);
}

struct Backup {
    QString path;
    backup::BackupName name;
    Bytes image;
};

// The backups in the folder that a rescue of the chip takes, the newest first.
std::vector<const Backup*> fittingBackups(const std::vector<Backup>& backups,
                                          const SeenChip& chip) {
    std::vector<const Backup*> fitting;
    for (const Backup& candidate : backups) {
        if (sameType(candidate.name.chipType, chip.chip) &&
            std::holds_alternative<d2xx::RescueWrite>(
                d2xx::planRescue(chip.chip.family, chip.raw()->raw, candidate.image))) {
            fitting.push_back(&candidate);
        }
    }
    std::sort(fitting.begin(), fitting.end(), [](const Backup* a, const Backup* b) {
        if (a->name.utcTime != b->name.utcTime) {
            return a->name.utcTime > b->name.utcTime;
        }
        if (a->name.attempt != b->name.attempt) {
            return a->name.attempt > b->name.attempt;
        }
        return a->path < b->path;
    });
    return fitting;
}

std::vector<Backup> backupsIn(const std::filesystem::path& folder) {
    std::vector<Backup> backups;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::optional<backup::BackupName> name =
            backup::parseBackupFileName(entry.path().filename().string());
        if (!name) {
            continue;
        }
        const QString path = QString::fromStdString(entry.path().string());
        ImageFileResult read = readImageFile(path);
        if (auto* image = std::get_if<Bytes>(&read)) {
            backups.push_back(Backup{path, *name, std::move(*image)});
        }
    }
    return backups;
}

ExitStatus listRescue() {
    const std::optional<std::vector<SeenChip>> seen = lookAtChips();
    if (!seen) {
        return kExitFailed;
    }
    const std::vector<const SeenChip*> broken = brokenAmong(*seen);
    const std::optional<std::filesystem::path> folder = backup::backupFolderFromEnvironment();
    const std::vector<Backup> backups = folder ? backupsIn(*folder) : std::vector<Backup>{};

    QString out;
    if (broken.empty()) {
        out += QStringLiteral("Kein angeschlossener Chip ist ohne gültiges Abbild.\n");
    } else {
        out += QStringLiteral("Ohne gültiges Abbild:\n");
        for (const SeenChip* chip : broken) {
            out += QStringLiteral("  ") + chipLine(*chip) + QLatin1Char('\n');
            const std::vector<const Backup*> fitting = fittingBackups(backups, *chip);
            if (fitting.empty()) {
                out += QStringLiteral("    keine passende Sicherung") +
                       (folder ? QStringLiteral(" in ") + QString::fromStdString(folder->string())
                               : QString()) +
                       QLatin1Char('\n');
                continue;
            }
            out += QStringLiteral("    passende Sicherungen, die neueste zuerst:\n");
            for (const Backup* backup : fitting) {
                out += QStringLiteral("      ") + backup->path + QLatin1Char('\n');
            }
        }
        out += QStringLiteral("Zurückschreiben mit rarizoz --rescue SICHERUNG, wenn nur ein "
                              "Chip ohne gültiges Abbild angeschlossen ist.\n");
    }
    ExitStatus status = kExitDone;
    bool headed = false;
    for (const SeenChip& chip : *seen) {
        if (chip.broken()) {
            continue;
        }
        if (!headed) {
            out += QStringLiteral("Mit gültigem Abbild (ändern mit --restore DATEI --serial "
                                  "SERIENNUMMER) oder nicht gelesen:\n");
            headed = true;
        }
        out += QStringLiteral("  ") + chipLine(chip) + QLatin1Char('\n');
        if (chip.raw() == nullptr) {
            status = kExitFailed;
        }
    }
    printOut(out);
    return status;
}

} // namespace

ExitStatus rescueChip(const Invocation& invocation) {
    return invocation.file.isEmpty() ? listRescue() : writeRescue(invocation);
}

} // namespace rarizoz::cli

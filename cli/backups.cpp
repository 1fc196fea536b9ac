#include "cli/backups.hpp"

#include "cli/console.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/toolkit/text.hpp"

#include <variant>

namespace rarizoz::cli {

namespace {

backup::BackupResult storeBackupOf(const d2xx::ImageToReplace& replaced) {
    return backup::storeBackup(
        backup::BackupImage{replaced.serial, replaced.chipType, replaced.image});
}

QString failureLine(const backup::BackupFailure& failure) {
    return QString::fromStdString(backup::failureText(failure));
}

} // namespace

QString halfWrittenLine(const QString& name, const std::optional<QString>& image) {
    const QString head = (name.isEmpty() ? QString() : name + QStringLiteral(": ")) +
                         QStringLiteral("Das EEPROM kann halb beschrieben sein; ");
    if (!image) {
        return head + QStringLiteral("es gibt keine Sicherung, mit der rarizoz --rescue es "
                                     "zurückschreiben könnte.");
    }
    return head + QStringLiteral("zurück mit rarizoz --rescue ") + shellWord(*image);
}

void keepBackupsForTheWindow() {
    // The backup of the change in hand, for the line after a change that went wrong.
    static std::optional<QString> kept;
    d2xx::setBeforeEepromWrite([](const d2xx::ImageToReplace& replaced) {
        const backup::BackupResult result = storeBackupOf(replaced);
        kept.reset();
        if (const auto* failure = std::get_if<backup::BackupFailure>(&result)) {
            printError(failureLine(*failure));
        } else {
            kept = QString::fromStdString(std::get<std::filesystem::path>(result).string());
        }
        return true;
    });
    d2xx::setAfterEepromWrite([](const d2xx::FinishedWrite& write) {
        if (write.status == d2xx::kNotRestored) {
            printError(halfWrittenLine(toolkit::fromLatin1(write.serial), kept));
        }
        kept.reset();
    });
}

CommandBackups::CommandBackups(bool noBackup) : noBackup_(noBackup) {
    d2xx::setBeforeEepromWrite([this](const d2xx::ImageToReplace& replaced) {
        result_ = storeBackupOf(replaced);
        return noBackup_ || std::holds_alternative<std::filesystem::path>(*result_);
    });
    d2xx::setAfterEepromWrite([this](const d2xx::FinishedWrite& write) { end_ = write.end; });
}

CommandBackups::~CommandBackups() {
    d2xx::setBeforeEepromWrite({});
    d2xx::setAfterEepromWrite({});
}

void CommandBackups::report() const {
    if (!result_) {
        return;
    }
    if (const auto* failure = std::get_if<backup::BackupFailure>(&*result_)) {
        printError(failureLine(*failure));
        if (!noBackup_) {
            printError(QStringLiteral("Ohne Sicherung schreibt rarizoz nur mit --no-backup; "
                                      "nichts geändert."));
        }
        return;
    }
    printOut(QStringLiteral("Sicherung: ") + *storedPath() + QLatin1Char('\n'));
}

std::optional<QString> CommandBackups::storedPath() const {
    if (result_) {
        if (const auto* path = std::get_if<std::filesystem::path>(&*result_)) {
            return QString::fromStdString(path->string());
        }
    }
    return std::nullopt;
}

} // namespace rarizoz::cli

#include "cli/backups.hpp"

#include "cli/console.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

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

void keepBackupsForTheWindow() {
    d2xx::setBeforeEepromWrite([](const d2xx::ImageToReplace& replaced) {
        const backup::BackupResult result = storeBackupOf(replaced);
        if (const auto* failure = std::get_if<backup::BackupFailure>(&result)) {
            printError(failureLine(*failure));
        }
        return true;
    });
}

CommandBackups::CommandBackups(bool noBackup) : noBackup_(noBackup) {
    d2xx::setBeforeEepromWrite([this](const d2xx::ImageToReplace& replaced) {
        result_ = storeBackupOf(replaced);
        return noBackup_ || std::holds_alternative<std::filesystem::path>(*result_);
    });
}

CommandBackups::~CommandBackups() {
    d2xx::setBeforeEepromWrite({});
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

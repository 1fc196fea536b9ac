#include "cli/reset.hpp"

#include "cli/backups.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/kernel_takes.hpp"
#include "cli/replug_wait.hpp"
#include "device/ftd2xx.h"
#include "device/status_text.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "ui/vid_pid_change.hpp"

#include <optional>
#include <string>
#include <utility>

namespace rarizoz::cli {

namespace {

struct Pair {
    WORD vendorId = 0;
    WORD productId = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
};

QString text(Pair pair) {
    return pairText(pair.vendorId, pair.productId);
}

Pair pairIn(const Record& record) {
    return Pair{record.data.VendorId, record.data.ProductId};
}

// Writes the record with that pair, with a backup of the image it replaces, and closes the
// chip; `done` is said when it worked, and the replug may be waited for.
ExitStatus writePair(OpenChip& chip, const ChipName& name, Record& record, Pair pair,
                     const Invocation& invocation, const QString& done) {
    record.data.VendorId = pair.vendorId;
    record.data.ProductId = pair.productId;

    CommandBackups backups(invocation.noBackup);
    const FT_STATUS status = FT_EE_Program(chip.handle(), &record.data);
    backups.report();
    if (const auto stopped = failedWrite(chip, backups, device::kLabelProgram, status)) {
        return *stopped;
    }
    const ExitStatus closed = chip.close(kExitDone);
    printOut(done + QLatin1Char('\n'));
    return awaitReplug({name, {pair.vendorId, pair.productId}}, invocation, backups, closed);
}

// As the window: FTDI's vendor ID or its PID 6001 alone counts as the default already.
ExitStatus resetToDefault(const Invocation& invocation) {
    if (const auto refused = refusedWrite(windowText(Unit1::kConfirmationText), invocation)) {
        return *refused;
    }
    const ChipName name = ChipName::of(invocation);
    OpenChip chip(name);
    Record record;
    if (const auto ended = chip.openAndRead(record)) {
        return *ended;
    }
    if (record.data.VendorId == Unit1::kFtdiVendorId ||
        record.data.ProductId == Unit1::kFtdiProductId) {
        printOut(windowText(Unit1::kAlreadyDefaultText) + QLatin1Char('\n'));
        // A driver of 2014 left many chips at 0403:0000; FTDI gives no chip that PID.
        if (pairIn(record) == Pair{Unit1::kFtdiVendorId, 0x0000}) {
            printOut(QStringLiteral("Die PID 0000 ist keine von FTDI: rarizoz --reset %1 "
                                    "--family-pid schreibt das Paar der Chipfamilie.\n")
                         .arg(name.argument()));
        }
        return chip.close(kExitDone);
    }
    const Pair ftdi{Unit1::kFtdiVendorId, Unit1::kFtdiProductId};
    return writePair(chip, name, record, ftdi, invocation, windowText(Unit1::kDoneText));
}

// What --family-pid and --pair work on, as a read of the chip gave it: its record, family and
// listed serial, and the pair to write.
struct ChipAsRead {
    Record record;
    d2xx::ChipFamily family = d2xx::ChipFamily::FT232R;
    std::string serial;
    Pair target;
};

Pair targetFor(const Invocation& invocation, d2xx::ChipFamily family) {
    if (invocation.newPair) {
        return Pair{invocation.newPair->vendorId, invocation.newPair->productId};
    }
    return Pair{Unit1::kFtdiVendorId, d2xx::defaultProductId(family)};
}

// Opens, resets and reads the chip and tells its family and serial. The exit status when the
// command ends here, with the chip closed: a failure, or a chip that holds the pair already.
std::optional<ExitStatus> lookAt(OpenChip& chip, const Invocation& invocation, ChipAsRead& look) {
    if (const auto ended = chip.openAndRead(look.record)) {
        return ended;
    }
    const std::optional<d2xx::ChipFamily> family = familyOf(chip);
    std::optional<std::string> serial = family ? chip.listedSerial() : std::nullopt;
    if (!serial) {
        return chip.close(kExitFailed);
    }
    look.family = *family;
    look.serial = std::move(*serial);
    look.target = targetFor(invocation, look.family);
    // Only the exact pair: 0403 with another family's PID is what --family-pid mends.
    if (pairIn(look.record) != look.target) {
        return std::nullopt;
    }
    if (invocation.newPair) {
        printOut(QStringLiteral("%1 hat bereits die VID/PID %2; nichts geschrieben.\n")
                     .arg(chip.name(), text(look.target)));
    } else {
        printOut(QStringLiteral("Die VID/PID ist bereits FTDI Standard für %1: %2\n")
                     .arg(familyName(look.family), text(look.target)));
    }
    return chip.close(kExitDone);
}

QString question(const QString& name, const ChipAsRead& look, const Invocation& invocation) {
    if (!invocation.newPair) {
        return QStringLiteral("Neue VID/PID von %1: %2, FTDI Standard für %3.\n")
                   .arg(name, text(look.target), familyName(look.family)) +
               windowText(Unit1::kConfirmationText);
    }
    return QStringLiteral("Neue VID/PID von %1: %2 (bisher %3).\nDanach findet nur noch "
                          "Software, die %2 kennt, das Gerät; zurück geht es mit der Sicherung "
                          "und rarizoz --restore.\nWollen sie das wirklich tun?")
        .arg(name, text(look.target), text(pairIn(look.record)));
}

// The question names the pair, so the chip is read before it is asked. It is not held open
// while the question waits: its serial port would be gone meanwhile, and an interrupt would
// leave the kernel's driver detached. An answer therefore takes a second look, and writes
// only to a chip that still is what the question named.
ExitStatus resetToPair(const Invocation& invocation) {
    const ChipName name = ChipName::of(invocation);
    std::optional<Pair> agreedTarget;
    std::optional<Pair> agreedFrom;
    std::optional<std::string> agreedSerial;
    if (!invocation.yes) {
        OpenChip chip(name);
        ChipAsRead look;
        if (const auto ended = lookAt(chip, invocation, look)) {
            return *ended;
        }
        if (chip.close(kExitDone) != kExitDone) {
            return kExitFailed;
        }
        if (const auto refused =
                refusedWrite(question(chip.name(), look, invocation), invocation)) {
            return *refused;
        }
        agreedTarget = look.target;
        agreedFrom = pairIn(look.record);
        agreedSerial = look.serial;
    }
    OpenChip chip(name);
    ChipAsRead look;
    if (const auto ended = lookAt(chip, invocation, look)) {
        return *ended;
    }
    if (agreedTarget && *agreedTarget != look.target) {
        printError(chip.name() +
                   (name.byPort()
                        ? QStringLiteral(": An diesem Port steckt jetzt ein Chip einer "
                                         "anderen Familie; nichts geändert.")
                        : QStringLiteral(": Unter dieser Seriennummer ist jetzt ein "
                                         "Chip einer anderen Familie; nichts geändert.")));
        return chip.close(kExitFailed);
    }
    if (agreedSerial && *agreedSerial != look.serial) {
        printError(chip.name() + (name.byPort()
                                      ? QStringLiteral(": An diesem Port steckt jetzt ein anderer "
                                                       "Chip; nichts geändert.")
                                      : QStringLiteral(": Unter dieser Seriennummer ist jetzt ein "
                                                       "anderer Chip; nichts geändert.")));
        return chip.close(kExitFailed);
    }
    if (agreedFrom && *agreedFrom != pairIn(look.record)) {
        printError(chip.name() + QStringLiteral(": Der Chip zeigt jetzt %1 statt %2; nichts "
                                                "geändert.")
                                     .arg(text(pairIn(look.record)), text(*agreedFrom)));
        return chip.close(kExitFailed);
    }
    QString done = QStringLiteral("VID/PID in %1 geändert!\n").arg(text(look.target));
    if (invocation.newPair) {
        done += QStringLiteral("Die Änderung wird erst nach erneuten anschliessen des Gerätes "
                               "sichtbar.");
        // Whether the owner's pair needs --bind: the kernel's table says it.
        if (const std::optional<QString> kernel = newPairLine(name, *invocation.newPair)) {
            done += QLatin1Char('\n') + *kernel;
        }
    } else {
        done += windowText(Unit1::kDoneText).section(QLatin1Char('\n'), 1);
    }
    return writePair(chip, name, look.record, look.target, invocation, done);
}

} // namespace

ExitStatus resetChip(const Invocation& invocation) {
    return invocation.familyPid || invocation.newPair ? resetToPair(invocation)
                                                      : resetToDefault(invocation);
}

} // namespace rarizoz::cli

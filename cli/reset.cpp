#include "cli/reset.hpp"

#include "cli/backups.hpp"
#include "cli/chip_naming.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/dry_run.hpp"
#include "cli/kernel_takes.hpp"
#include "cli/replug_wait.hpp"
#include "device/ftd2xx.h"
#include "device/status_text.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "ui/vid_pid_change.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rarizoz::cli {

namespace {

// The label of a failed read of the words a change sends, after the function.
constexpr std::string_view kLabelNamingRead = "readEeprom";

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

// What a change works on, as a read of the chip gave it: its record, family and listed
// serial, the pair to write, and what the owner is told of the write before it.
struct ChipAsRead {
    Record record;
    d2xx::ChipFamily family = d2xx::ChipFamily::FT232R;
    std::string serial;
    Pair target;
    std::optional<ChipNaming> naming; // none: an EEPROM the library refuses to write
};

Pair targetFor(const Invocation& invocation, d2xx::ChipFamily family) {
    if (invocation.newPair) {
        return Pair{invocation.newPair->vendorId, invocation.newPair->productId};
    }
    return Pair{Unit1::kFtdiVendorId,
                invocation.familyPid ? d2xx::defaultProductId(family) : Unit1::kFtdiProductId};
}

// As the window, plain --reset takes FTDI's vendor ID or its PID 6001 alone as the default
// already; --family-pid and --pair only the exact pair (0403 with another family's PID is
// what --family-pid mends).
bool holdsTarget(const Invocation& invocation, const ChipAsRead& look) {
    if (invocation.familyPid || invocation.newPair) {
        return pairIn(look.record) == look.target;
    }
    return look.record.data.VendorId == Unit1::kFtdiVendorId ||
           look.record.data.ProductId == Unit1::kFtdiProductId;
}

void sayHeldAlready(const OpenChip& chip, const ChipName& name, const Invocation& invocation,
                    const ChipAsRead& look) {
    if (invocation.newPair) {
        printOut(QStringLiteral("%1 hat bereits die VID/PID %2; nichts geschrieben.\n")
                     .arg(chip.name(), text(look.target)));
    } else if (invocation.familyPid) {
        printOut(QStringLiteral("Die VID/PID ist bereits FTDI Standard für %1: %2\n")
                     .arg(familyName(look.family), text(look.target)));
    } else {
        printOut(windowText(Unit1::kAlreadyDefaultText) + QLatin1Char('\n'));
        // A driver of 2014 left many chips at 0403:0000; FTDI gives no chip that PID.
        if (pairIn(look.record) == Pair{Unit1::kFtdiVendorId, 0x0000}) {
            printOut(QStringLiteral("Die PID 0000 ist keine von FTDI: rarizoz --reset %1 "
                                    "--family-pid schreibt das Paar der Chipfamilie.\n")
                         .arg(name.argument()));
        }
    }
}

// Opens, resets and reads the chip and tells its family, its serial and the words a change
// sends. The
// exit status when the command ends here, with the chip closed: a failure, or a chip that
// holds the pair already.
std::optional<ExitStatus> lookAt(OpenChip& chip, const ChipName& name, const Invocation& invocation,
                                 ChipAsRead& look) {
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
    if (holdsTarget(invocation, look)) {
        sayHeldAlready(chip, name, invocation, look);
        return chip.close(kExitDone);
    }
    auto named = changeNaming(chip, name, look.record, look.family, look.target.vendorId,
                              look.target.productId);
    if (auto* naming = std::get_if<ChipNaming>(&named)) {
        look.naming = std::move(*naming);
    } else if (const FT_STATUS status = std::get<FT_STATUS>(named); status != FT_NOT_SUPPORTED) {
        failed(chip.name(), kLabelNamingRead, status);
        return chip.close(kExitFailed);
    }
    return std::nullopt;
}

QString question(const QString& name, const ChipAsRead& look, const Invocation& invocation) {
    if (invocation.newPair) {
        return QStringLiteral("Neue VID/PID von %1: %2 (bisher %3).\nDanach findet nur noch "
                              "Software, die %2 kennt, das Gerät; zurück geht es mit der "
                              "Sicherung und rarizoz --restore.\nWollen sie das wirklich tun?")
            .arg(name, text(look.target), text(pairIn(look.record)));
    }
    if (invocation.familyPid) {
        return QStringLiteral("Neue VID/PID von %1: %2, FTDI Standard für %3.\n")
                   .arg(name, text(look.target), familyName(look.family)) +
               windowText(Unit1::kConfirmationText);
    }
    return windowText(Unit1::kConfirmationText);
}

QString doneText(const ChipName& name, const ChipAsRead& look, const Invocation& invocation) {
    if (!invocation.familyPid && !invocation.newPair) {
        return windowText(Unit1::kDoneText);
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
    return done;
}

// Where the write would go, the dry run ends with the real run's refusal of an EEPROM the
// library does not write, or with the line that nothing was written.
ExitStatus endDryRun(OpenChip& chip, const ChipAsRead& look) {
    if (!look.naming) {
        const CommandBackups unused(true);
        return failedWrite(chip, unused, device::kLabelProgram, FT_NOT_SUPPORTED)
            .value_or(kExitFailed);
    }
    printNothingWritten();
    return chip.close(kExitDone);
}

} // namespace

// The question names the chip and the pair, so the chip is read before it is asked. It is not
// held open while the question waits: its serial port would be gone meanwhile, and an
// interrupt would leave the kernel's driver detached. An answer therefore takes a second look,
// and writes only to a chip that still is what the question named.
ExitStatus resetChip(const Invocation& invocation) {
    const ChipName name = ChipName::of(invocation);
    const bool asks = !invocation.yes && !invocation.dryRun;
    // Plain --reset asks whatever the chip holds: without a terminal nothing is opened.
    if (!invocation.familyPid && !invocation.newPair) {
        if (const auto refused = refusedWithoutTerminal(invocation)) {
            return *refused;
        }
    }
    std::optional<Pair> agreedTarget;
    std::optional<Pair> agreedFrom;
    std::optional<std::string> agreedSerial;
    if (asks) {
        OpenChip chip(name);
        ChipAsRead look;
        if (const auto ended = lookAt(chip, name, invocation, look)) {
            return *ended;
        }
        if (chip.close(kExitDone) != kExitDone) {
            return kExitFailed;
        }
        if (look.naming) {
            printNaming(*look.naming);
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
    if (const auto ended = lookAt(chip, name, invocation, look)) {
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
    if (!asks && look.naming) {
        printNaming(*look.naming);
    }
    if (invocation.dryRun) {
        return endDryRun(chip, look);
    }
    return writePair(chip, name, look.record, look.target, invocation,
                     doneText(name, look, invocation));
}

} // namespace rarizoz::cli

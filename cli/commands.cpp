#include "cli/commands.hpp"

#include "cli/bind.hpp"
#include "cli/binding_steps.hpp"
#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "cli/kernel_takes.hpp"
#include "cli/replug_wait.hpp"
#include "cli/rescue.hpp"
#include "cli/reset.hpp"
#include "cli/restore.hpp"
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
        DWORD location = 0;
        const QString port =
            FT_ListDevices(index, &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION) == FT_OK
                ? QString::fromStdString(d2xx::portPathOfLocation(location).value_or(""))
                : QString();
        printOut(caption + QLatin1Char('\t') + listedText(serial, sizeof serial) +
                 QLatin1Char('\t') + listedText(description, sizeof description) +
                 QLatin1Char('\t') + port + QLatin1Char('\n'));
    }
    return status;
}

ExitStatus showChip(const ChipName& name) {
    // Before the chip is opened: opening takes the kernel's driver off it for the while.
    // Looked up on the bus once: nothing said where the name finds no one chip there.
    // The chip found there is the one opened; where the name finds no one chip, the open by
    // the name says why.
    QStringList drivers;
    const std::optional<d2xx::ChipOnBus> onBus = findChip(name, Quiet::Yes);
    if (onBus) {
        drivers = driverLines(*onBus) << kernelTakesLine(*onBus);
    }
    OpenChip chip = onBus ? OpenChip(name, *onBus) : OpenChip(name);
    Record record;
    if (const auto ended = chip.openAndRead(record)) {
        return *ended;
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
        return showChip(ChipName::of(invocation));
    case Command::Reset:
        return resetChip(invocation);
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

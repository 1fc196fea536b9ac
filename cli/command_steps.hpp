// Steps the commands share: a chip held open as the window's handlers hold it, the EEPROM
// record, the consent before a write, and what a failed write says.
#pragma once

#include "cli/backups.hpp"
#include "cli/command_line.hpp"
#include "cli/exit_status.hpp"
#include "device/ftd2xx.h"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/families/chip_family.hpp"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace rarizoz::cli {

// Prints the failure when there is one, after `name` (a serial, or a chip's place).
bool failed(const QString& name, std::string_view label, FT_STATUS status);

// How a command names its chip: by the serial --list shows, or by the USB port it sits at.
struct ChipName {
    QString serial;
    QString port; // set: the chip is named by it, and serial is not used

    static ChipName of(const Invocation& invocation);
    bool byPort() const { return !port.isEmpty(); }
    // As messages name it: "A50285BI", or "USB-Port 1-2".
    QString shown() const;
    // As the commands take it: "A50285BI" (quoted for a shell where needed), or "--port 1-2".
    QString argument() const;
};

// The line for a serial that more than one chip carries: where they sit, and how --port
// names one of them.
QString sharedSerialLine(const QString& serial);
// The line for a port where no FTDI chip sits.
QString noChipAtPortLine(const QString& port);

// The EEPROM record with its own string buffers.
struct Record {
    Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    FT_PROGRAM_DATA data{};
    char manufacturer[FT_MANUFACTURER_BUF_SIZE] = {};
    char manufacturerId[FT_MANUFACTURER_ID_BUF_SIZE] = {};
    char description[FT_DESCRIPTION_BUF_SIZE] = {};
    char serialNumber[FT_SERIAL_NUMBER_BUF_SIZE] = {};
};

// Opens channel A of the chip at that port path through FT_OpenEx with FT_OPEN_BY_LOCATION,
// as the window opens a row by its place: FT_DEVICE_NOT_FOUND where no FTDI chip sits there.
FT_STATUS openAtPort(const std::string& portPath, FT_HANDLE* handle);

// One chip, open from open() to close(), named in messages as given.
class OpenChip {
public:
    explicit OpenChip(const ChipName& chip) : name_(chip.shown()), chip_(chip) {}
    // The chip a look at the bus found under that name (findChip), opened at its place.
    OpenChip(const ChipName& chip, d2xx::ChipOnBus found)
        : name_(chip.shown()), chip_(chip), found_(std::move(found)) {}
    explicit OpenChip(const QString& name) : name_(name) {}

    // As it was named: by its serial, or by its port; the chip found at its place, if the
    // chip there still lists the serial it was found with, as the window's open by place.
    bool open();
    // By where it sits on the bus (a chip without a serial has no other name).
    bool openAt(const std::string& portPath);
    bool reset();
    bool read(Record& record);
    // Opens, resets and reads the chip, as the window's click does; the exit status when one
    // of them failed, with the chip closed again where it was open.
    std::optional<ExitStatus> openAndRead(Record& record);
    // The status so far, or a failure when the close fails.
    ExitStatus close(ExitStatus status);

    // The serial the open channel lists, as FT_GetDeviceInfo gives it; nothing, with the
    // failure printed, when it cannot be told.
    std::optional<std::string> listedSerial() const;

    FT_HANDLE handle() const { return handle_; }
    const QString& name() const { return name_; }

private:
    FT_STATUS openFound();

    QString name_;
    ChipName chip_;
    std::optional<d2xx::ChipOnBus> found_;
    FT_HANDLE handle_ = nullptr;
};

// The family of the open chip; nothing, with the failure printed, when it cannot be told.
std::optional<d2xx::ChipFamily> familyOf(const OpenChip& chip);
// "FT2232H", as messages name a family.
QString familyName(d2xx::ChipFamily family);
// "0403:6010", as messages name a pair.
QString pairText(WORD vendorId, WORD productId);
// The pair FTDI gives the chips of that family, as pairText.
QString familyPairText(d2xx::ChipFamily family);
// A text of the window's change (UTF-8, CR LF), with the line ends of a terminal.
QString windowText(const char* text);

// Before a write: consent, from the terminal or from --yes; the exit status when it is
// not given.
std::optional<ExitStatus> refusedWrite(const QString& question, const Invocation& invocation);
// The same refusal before anything is opened, where there will be a question and no terminal
// to answer it (neither --yes nor --dry-run).
std::optional<ExitStatus> refusedWithoutTerminal(const Invocation& invocation);

// After a write, once the backups have had their say: the exit status when the write did
// not take place or failed, with the chip closed. A family or part the library does not
// write (FT_NOT_SUPPORTED) gets a line that says nothing was written. A chip that may be
// left half-written gets the line that names the image to rescue it with: `rescueFile`, or
// else the backup the write kept.
std::optional<ExitStatus> failedWrite(OpenChip& chip, const CommandBackups& backups,
                                      std::string_view label, FT_STATUS status,
                                      const std::optional<QString>& rescueFile = std::nullopt);

} // namespace rarizoz::cli

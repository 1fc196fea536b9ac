// What the window's list takes as a device count, and what its VID/PID change writes and
// says; the command line's list and change do the same. Texts are UTF-8 with CR LF line breaks, as
// the window's dialogs show them.
#pragma once

#include "device/ftd2xx.h"

#include <QString>

namespace rarizoz::Unit1 {

// Counts of 2^31 and more are no plausible number of attached devices.
inline constexpr DWORD kMaxListedDevices = 0x7FFFFFFFu;

inline constexpr WORD kFtdiVendorId = 0x0403;
inline constexpr WORD kFtdiProductId = 0x6001;

inline constexpr char kConfirmationText[] =
    "Nach dem ändern der VID/PID funktioniert der Velquor Treiber \r\n"
    "nicht mehr unter Windows. Sie können jedoch den Standard Treiber von\r\n"
    "FTDI nutzen. \r\n"
    "Unter Linux wird das Device nach dem ändern der VID/PID ohne Modifikation \r\n"
    "des Treibers ftdi_sio nutzbar.\r\n"
    "\r\n"
    "Wollen sie das wirklich tun?";

inline constexpr char kAlreadyDefaultText[] = "Die VID/PID ist bereits FTDI Standard...";

inline constexpr char kDoneText[] =
    "VID/PID geändert!\r\n"
    "Die Änderung wird erst nach erneuten anschliessen des Gerätes sichtbar.\r\n"
    "Ab jetzt benötigen sie unter Windows den original FTDI Treiber.";

// An ID as the boxes show it: four upper-case hex digits, zero-padded.
inline QString hexId(WORD id) {
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace rarizoz::Unit1

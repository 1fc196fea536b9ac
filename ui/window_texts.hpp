// Texts of the window's VID/PID change, which the command line says in the same words.
// UTF-8; lines end in CR LF as in the window's dialogs.
#pragma once

namespace rarizoz::Unit1 {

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

} // namespace rarizoz::Unit1

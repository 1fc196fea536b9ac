// What the commands print, and the question they ask before writing.
#pragma once

#include "device/ftd2xx.h"

#include <QString>

#include <string_view>

namespace rarizoz::cli {

// Standard output, UTF-8, as it stands.
void printOut(const QString& text);
// One line on standard error, after the program's name.
void printError(const QString& line);

// "SERIAL: " (unless empty) and the error dialog's label and suffix for the status; a status above
// 17, for which the dialog has no text, is given by its number.
QString deviceFailure(const QString& serial, std::string_view label, FT_STATUS status);

// The text as one word for a shell: quoted when it holds anything but the plain
// characters of a path.
QString shellWord(const QString& text);

enum class Consent { Given, Declined, NoTerminal };

// Given at once with --yes. Otherwise asked on standard error and answered on standard
// input, which must be a terminal; only "j" or "ja" gives consent.
Consent askConsent(const QString& question, bool yes);

} // namespace rarizoz::cli

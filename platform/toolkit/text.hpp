// Text between the device layer and the window: the D2XX calls hand out single-byte
// strings, shown as Latin-1, and the program's texts break their lines with CR LF.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace rarizoz::toolkit {

// Each byte becomes the Latin-1 character of its value; NUL bytes included.
QString fromLatin1(std::string_view bytes);

// The bytes fromLatin1 made the text from. A character above U+00FF cannot have come
// from there; it gives kNotLatin1, one byte per character, as the D2XX library does.
inline constexpr char kNotLatin1 = '?';
std::string toLatin1(const QString& text);

// Turns the CR LF line breaks of the program's texts into the ones Qt draws.
QString displayText(const QString& text);

} // namespace rarizoz::toolkit

#include "platform/toolkit/text.hpp"

#include <QList>

namespace rarizoz::toolkit {

QString fromLatin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toLatin1(const QString& text) {
    std::string bytes;
    // By code point, so that a character outside the BMP gives one byte, not two.
    for (const char32_t c : text.toUcs4()) {
        bytes.push_back(c <= 0xFF ? static_cast<char>(c) : kNotLatin1);
    }
    return bytes;
}

QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace rarizoz::toolkit

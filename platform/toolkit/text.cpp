#include "platform/toolkit/text.hpp"

#include <QList>

namespace rarizoz::toolkit {

QString fromLatin1(std::string_view Bytes) {
    return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

std::string toLatin1(const QString& Text) {
    std::string bytes;
    // By code point, so that a character outside the BMP gives one byte, not two.
    for (const char32_t c : Text.toUcs4()) {
        bytes.push_back(c <= 0xFF ? static_cast<char>(c) : kNotLatin1);
    }
    return bytes;
}

QString DisplayText(const QString& Text) {
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace rarizoz::toolkit

#include "cli/console.hpp"

#include "device/status_text.hpp"
#include "platform/toolkit/text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace rarizoz::cli {

void printOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString& line) {
    const QByteArray bytes = (QStringLiteral("rarizoz: ") + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

QString deviceFailure(const QString& serial, std::string_view label, FT_STATUS status) {
    std::string text = device::statusText(label, status);
    if (text.empty()) {
        text = std::string(label) + " - Status " + std::to_string(status);
    }
    return (serial.isEmpty() ? QString() : serial + QStringLiteral(": ")) +
           toolkit::fromLatin1(text);
}

Consent askConsent(const QString& question, bool yes) {
    if (yes) {
        return Consent::Given;
    }
    if (::isatty(STDIN_FILENO) == 0) {
        return Consent::NoTerminal;
    }
    const QByteArray prompt = (question + QStringLiteral(" [j/N] ")).toUtf8();
    std::fwrite(prompt.constData(), 1, static_cast<std::size_t>(prompt.size()), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return Consent::Declined;
    }
    const QString given = QString::fromUtf8(answer).trimmed().toLower();
    return given == QStringLiteral("j") || given == QStringLiteral("ja") ? Consent::Given
                                                                         : Consent::Declined;
}

QString shellWord(const QString& path) {
    const bool plain = !path.isEmpty() && std::all_of(path.begin(), path.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               QStringLiteral("/._+-=:,").contains(c);
    });
    if (plain) {
        return path;
    }
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace rarizoz::cli

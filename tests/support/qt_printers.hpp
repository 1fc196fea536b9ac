// Readable gtest output for Qt's string types.
#ifndef RARIZOZ_TESTS_SUPPORT_QT_PRINTERS_HPP
#define RARIZOZ_TESTS_SUPPORT_QT_PRINTERS_HPP

#include <QString>

#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

#endif

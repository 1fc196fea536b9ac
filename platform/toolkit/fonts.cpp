#include "platform/toolkit/fonts.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace rarizoz::toolkit {

QStringList layoutFontFamilies() {
    return {QStringLiteral("Tahoma"), QStringLiteral("MS Sans Serif")};
}

QStringList layoutFontFallbacks() {
    return {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
}

LayoutFonts loadLayoutFonts(const QString& folderPath) {
    const QStringList wanted = layoutFontFamilies();
    LayoutFonts result;
    // The folder holds many other faces (Marlett, Wingdings, System, ...); only the layout's
    // own stay registered, so that nothing else of the desktop changes its look.
    const QDir folder(folderPath);
    for (const QString& file : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
        if (id < 0) {
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        bool keep = false;
        for (const QString& family : families) {
            if (wanted.contains(family)) {
                keep = true;
                if (!result.loaded.contains(family)) {
                    result.loaded.append(family);
                }
            }
        }
        if (!keep) {
            QFontDatabase::removeApplicationFont(id);
        }
    }
    for (const QString& family : wanted) {
        if (!QFontDatabase::hasFamily(family)) {
            QFont::insertSubstitutions(family, layoutFontFallbacks());
            result.substituted.append(family);
        }
    }
    return result;
}

} // namespace rarizoz::toolkit

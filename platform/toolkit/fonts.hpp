// The faces the forms' layouts name, "Tahoma" and "MS Sans Serif". Debian's fonts-wine ships
// free faces under those names in its own folder, which fontconfig does not search, so the
// application registers them itself. Where a named face is missing, a sans face of similar
// width stands in for it: narrow enough that every caption still fits its control at the
// layout's pixel sizes. Wine's MS Sans Serif is a bitmap face of one weight: Qt synthesises
// no bold for it, so a bold request draws it in its only weight.
#pragma once

#include <QString>
#include <QStringList>

namespace rarizoz::toolkit {

// Where Debian's fonts-wine installs its faces.
inline constexpr char kWineFontFolder[] = "/usr/share/wine/fonts";

// The families the layouts name.
QStringList layoutFontFamilies();

// Stand-ins for a missing layout family, in order of preference: DejaVu Sans Condensed is about
// as wide as Tahoma; the plain faces after it are wider but still fit.
QStringList layoutFontFallbacks();

struct LayoutFonts {
    QStringList loaded;      // layout families registered from the folder
    QStringList substituted; // layout families a fallback stands in for
};

// Registers the faces of the layout families found in the folder and sets the fallbacks for the
// families still missing. Call once, after TApplication::Initialize().
LayoutFonts loadLayoutFonts(const QString& folder = QString::fromLatin1(kWineFontFolder));

} // namespace rarizoz::toolkit

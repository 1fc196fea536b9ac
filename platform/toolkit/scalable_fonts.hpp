// Faces for screens whose device pixel ratio is not 1 (a HiDPI laptop at 200 %, a desktop at
// 150 %). A bitmap face such as Wine's MS Sans Serif has glyphs of one pixel size: Qt spaces
// them out for the ratio but does not scale them, so a caption comes out as "G e r ä t 1".
// There every control that names such a face gets a scalable one instead, of the same pixel
// size and about the same widths, so the layout's texts keep their room. At a ratio of 1
// everything stays as the layout made it.
#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

namespace rarizoz::toolkit {

// The scalable faces that may stand in for a bitmap one, best first: Wine's Tahoma, whose
// glyphs at the layout's sizes advance within a few pixels of Wine's MS Sans Serif's, then
// the sans fallbacks of the layout's faces.
QStringList scalableStandIns();

// The font itself where the face it resolves to scales smoothly; else the first stand-in
// that does, at the same size, in the weight and slant the bitmap face really draws (Wine's
// MS Sans Serif has no bold, so neither does its stand-in); else the font itself.
QFont scalableFont(const QFont& font);

// Gives every widget of the tree whose own font was set (the top one included) the face it
// needs at this ratio: a scalable one where the ratio is not 1, the layout's own where it
// is 1. Safe to call again whenever the ratio may have changed.
void fitFontsToPixelRatio(QWidget* top, qreal ratio);

// The font the layout gave the widget, whichever face it draws with now.
QFont layoutFont(const QWidget* widget);

} // namespace rarizoz::toolkit

#include "platform/toolkit/scalable_fonts.hpp"

#include "platform/toolkit/fonts.hpp"

#include <QFontDatabase>
#include <QFontInfo>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>

namespace rarizoz::toolkit {

namespace {

// Where a widget keeps its layout's font while it draws with a stand-in.
constexpr char kLayoutFontProperty[] = "rarizozLayoutFont";

bool scalesSmoothly(const QFontInfo& drawn) {
    return QFontDatabase::isSmoothlyScalable(drawn.family(), drawn.styleName());
}

void fitFont(QWidget* widget, qreal ratio) {
    const bool kept = widget->property(kLayoutFontProperty).isValid();
    const QFont layout = layoutFont(widget);
    const QFont wanted = qFuzzyCompare(ratio, 1.0) ? layout : scalableFont(layout);
    if (wanted == layout) {
        if (kept) {
            widget->setProperty(kLayoutFontProperty, QVariant());
            widget->setFont(layout);
        }
        return;
    }
    if (!kept) {
        widget->setProperty(kLayoutFontProperty, layout);
    }
    if (widget->font() != wanted) {
        widget->setFont(wanted);
    }
}

} // namespace

QStringList scalableStandIns() {
    return QStringList{QStringLiteral("Tahoma")} + layoutFontFallbacks();
}

QFont scalableFont(const QFont& font) {
    const QFontInfo drawn(font);
    if (scalesSmoothly(drawn)) {
        return font;
    }
    for (const QString& family : scalableStandIns()) {
        QFont standIn(font);
        standIn.setFamilies({family});
        standIn.setWeight(
            static_cast<QFont::Weight>(QFontDatabase::weight(drawn.family(), drawn.styleName())));
        standIn.setItalic(drawn.italic());
        const QFontInfo got(standIn);
        if (got.family() == family && scalesSmoothly(got)) {
            return standIn;
        }
    }
    return font;
}

void fitFontsToPixelRatio(QWidget* top, qreal ratio) {
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetFont)) {
            fitFont(widget, ratio);
        }
    }
}

QFont layoutFont(const QWidget* widget) {
    const QVariant kept = widget->property(kLayoutFontProperty);
    return kept.isValid() ? kept.value<QFont>() : widget->font();
}

} // namespace rarizoz::toolkit

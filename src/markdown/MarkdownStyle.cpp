/*
 * Maps font and colour roles to concrete Qt values. A font role is looked up as a scale, a weight
 * and a mono flag, and the scale is multiplied by the application font's point size; mono roles go
 * through monospace(). Colours are taken from the application palette, the weaker labels by
 * lowering the alpha of the text colour. A QGuiApplication should exist before these functions are
 * called.
 */
#include "MarkdownStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace {

struct RoleFont {
    qreal scale; // of the application font's point size
    QFont::Weight weight;
    bool mono;
};

// The sizes keep the proportions of a 13-point body text: title 17 and 15, subheadline 11, callout 12 in the
// chat; 14-point text with 26/21/17/14-point headings in the block views.
RoleFont roleFont(MarkdownStyle::FontRole role)
{
    using R = MarkdownStyle::FontRole;
    // At a 13-point application font chatHeading1 comes out at 17 points and blockCode at 12.
    switch (role) {
    case R::chatBody:
        return {1.0, QFont::Normal, false};
    case R::chatHeading1:
        return {17.0 / 13.0, QFont::Normal, false};
    case R::chatHeading2:
        return {15.0 / 13.0, QFont::Normal, false};
    case R::chatHeading3:
        return {1.0, QFont::DemiBold, false};
    case R::chatHeading4:
        return {11.0 / 13.0, QFont::Normal, false};
    case R::chatCode:
        return {0.95, QFont::Normal, true};
    case R::chatTable:
        return {12.0 / 13.0, QFont::Normal, true};
    case R::chatBullet:
        return {0.5, QFont::Normal, false};
    case R::blockBody:
        return {14.0 / 13.0, QFont::Normal, false};
    case R::blockHeading1:
        return {26.0 / 13.0, QFont::DemiBold, false};
    case R::blockHeading2:
        return {21.0 / 13.0, QFont::DemiBold, false};
    case R::blockHeading3:
        return {17.0 / 13.0, QFont::DemiBold, false};
    case R::blockHeading4:
        return {14.0 / 13.0, QFont::DemiBold, false};
    case R::blockCode:
        return {12.0 / 13.0, QFont::Normal, true};
    case R::blockTable:
        return {1.0, QFont::Normal, false};
    case R::blockInlineCode:
        return {12.6 / 13.0, QFont::Normal, true};
    }
    return {1.0, QFont::Normal, false};
}

qreal basePointSize()
{
    const qreal size = QGuiApplication::font().pointSizeF();
    // Qt reports -1 when the font was sized in pixels, and a negative size would spoil every
    // scaled font.
    return size > 0 ? size : 10.0;
}

QStringList monospaceFamilies()
{
    // Built once, on first use, so a fixed font changed later in the system is not picked up. The
    // order is the order of preference, with the generic family last.
    static const QStringList families = [] {
        QStringList list;
        const QString cjkMono = QStringLiteral("Noto Sans Mono CJK KR");
        if (QFontDatabase::hasFamily(cjkMono))
            list.append(cjkMono);
        list.append(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
        list.append(QStringLiteral("monospace"));
        return list;
    }();
    return families;
}

} // namespace

namespace MarkdownStyle {

QFont monospace(qreal pointSize)
{
    QFont f = QGuiApplication::font();
    f.setFamilies(monospaceFamilies());
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    // The copy starts from the application font, whose bold or italic must not carry over into
    // code.
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    f.setPointSizeF(pointSize);
    return f;
}

QFont font(FontRole role)
{
    const RoleFont s = roleFont(role);
    const qreal size = basePointSize() * s.scale;
    // The table's weight is not used on this path: monospace() sets its own.
    if (s.mono)
        return monospace(size);
    QFont f = QGuiApplication::font();
    f.setPointSizeF(size);
    f.setWeight(s.weight);
    return f;
}

QColor color(ColorRole role)
{
    const QPalette palette = QGuiApplication::palette();
    QColor c = palette.color(QPalette::WindowText);
    switch (role) {
    case ColorRole::label:
        return c;
    case ColorRole::secondaryLabel:
        // Translucent rather than grey, so the label blends with whatever background it is drawn
        // on.
        c.setAlphaF(0.55f);
        return c;
    case ColorRole::tertiaryLabel:
        c.setAlphaF(0.3f);
        return c;
    case ColorRole::link:
        return palette.color(QPalette::Link);
    case ColorRole::accent:
        return palette.color(QPalette::Highlight);
    }
    return c;
}

QColor color(ColorRole role, qreal opacity)
{
    QColor c = color(role);
    // Replaces the role's alpha instead of multiplying it: secondaryLabel at 0.2 ends at 0.2, not
    // 0.11.
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace MarkdownStyle

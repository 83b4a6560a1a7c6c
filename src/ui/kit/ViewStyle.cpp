#include "ViewStyle.h"

#include <markdown/MarkdownStyle.h>

#include <QApplication>
#include <QPalette>

namespace {

bool darkPalette()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

// The application font scaled, kept legible for Hangul at the small end.
QFont scaled(qreal factor)
{
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(qMax(7.5, f.pointSizeF() * factor));
    else if (f.pixelSize() > 0)
        f.setPixelSize(qMax(10, qRound(f.pixelSize() * factor)));
    return f;
}

qreal pointSize(const QFont& f)
{
    return f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
}

} // namespace

namespace ViewStyle {

QFont font(FontRole role)
{
    QFont f = QApplication::font();
    switch (role) {
    case FontRole::caption:
        // A step below the body text, never so small that Hangul stops being legible.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(qMax(8.0, f.pointSizeF() * 0.85));
        else if (f.pixelSize() > 0)
            f.setPixelSize(qMax(11, qRound(f.pixelSize() * 0.85)));
        break;
    case FontRole::body:
        break;
    case FontRole::callout:
        return scaled(12.0 / 13.0);
    case FontRole::caption2:
        return scaled(10.0 / 13.0);
    case FontRole::captionMono:
        return MarkdownStyle::monospace(pointSize(font(FontRole::caption)));
    case FontRole::caption2MonoDigits:
        // Digits of one width keep a column of durations steady.
        return MarkdownStyle::monospace(pointSize(font(FontRole::caption2)));
    case FontRole::codeMono:
        // Code lines of a diff: between the caption and the body, as 11 points are to a 13-point body.
        return MarkdownStyle::monospace(pointSize(scaled(11.0 / 13.0)));
    }
    return f;
}

QColor tint(TintRole role)
{
    const bool dark = darkPalette();
    switch (role) {
    case TintRole::orange:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xe0, 0x7a, 0x00);
    case TintRole::red:
        return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x26, 0x1c);
    case TintRole::secondary: {
        QColor c = QApplication::palette().color(QPalette::WindowText);
        c.setAlphaF(0.6);
        return c;
    }
    case TintRole::green:
        return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x24, 0x9a, 0x3e);
    case TintRole::primary:
        return QApplication::palette().color(QPalette::WindowText);
    case TintRole::tertiary: {
        QColor c = QApplication::palette().color(QPalette::WindowText);
        c.setAlphaF(0.35);
        return c;
    }
    case TintRole::accent:
        return QApplication::palette().color(QPalette::Highlight);
    case TintRole::blue:
        return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    case TintRole::purple:
        return dark ? QColor(0xbf, 0x5a, 0xf2) : QColor(0x9a, 0x3f, 0xc9);
    case TintRole::teal:
        return dark ? QColor(0x40, 0xc8, 0xe0) : QColor(0x1f, 0x8f, 0xa3);
    }
    return {};
}

QColor tint(TintRole role, qreal opacity)
{
    QColor c = tint(role);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace ViewStyle

#include "ViewStyle.h"

#include <QApplication>
#include <QPalette>

namespace {

bool darkPalette()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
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
    }
    return {};
}

} // namespace ViewStyle

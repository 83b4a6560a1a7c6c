#pragma once
// Fonts and tint colours of the shared view pieces by named role, derived from the application font and
// palette so a theme or font change follows through.

#include <QColor>
#include <QFont>

namespace ViewStyle {

// Sizes in proportion to a 13-point body text: callout 12, caption 11, caption-2 10.
enum class FontRole { body, callout, caption, caption2, captionMono, caption2MonoDigits, codeMono };
enum class TintRole { orange, red, secondary, green, primary, tertiary, accent, blue, purple, teal };

QFont font(FontRole role);
QColor tint(TintRole role);
// The role's colour at `opacity` times its own.
QColor tint(TintRole role, qreal opacity);

} // namespace ViewStyle

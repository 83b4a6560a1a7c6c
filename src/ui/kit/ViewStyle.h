#pragma once
// Fonts and tint colours of the shared view pieces by named role, derived from the application font and
// palette so a theme or font change follows through.

#include <QColor>
#include <QFont>

namespace ViewStyle {

enum class FontRole { caption };
enum class TintRole { orange, red, secondary };

QFont font(FontRole role);
QColor tint(TintRole role);

} // namespace ViewStyle

#pragma once
// The design's symbol names mapped to the bundled outline icons, drawn in a tint colour at any size.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace SymbolIcon {

// Whether `symbol` has a bundled icon.
bool has(const QString& symbol);
// The icon drawn `logicalSize` pixels square at `devicePixelRatio`; a null pixmap for an unknown symbol.
QPixmap pixmap(const QString& symbol, const QColor& tint, int logicalSize, qreal devicePixelRatio = 1.0);
// `selectedTint`, when valid, draws the icon of a selected row, which the style fills with the highlight.
QIcon icon(const QString& symbol, const QColor& tint, const QColor& selectedTint = QColor());

} // namespace SymbolIcon

#pragma once
// Widgets the status, usage and settings views share: plain-text labels in a font and tint, and the
// borderless icon buttons with one text as tooltip and accessibility label.

#include <ui/kit/ViewStyle.h>

#include <QList>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace StatusWidgets {

// A label that shows `text` verbatim (never as rich text).
QLabel* text(const QString& text, ViewStyle::FontRole font, ViewStyle::TintRole tint, bool wrap = false,
             QWidget* parent = nullptr);
void setTint(QLabel* label, const QColor& color);
// A borderless button showing `symbol` in a `side`-point square; `label` is its tooltip and accessible name.
QToolButton* iconButton(const QString& symbol, const QString& label, int side, ViewStyle::TintRole tint,
                        QWidget* parent = nullptr);
void setIcon(QToolButton* button, const QString& symbol, const QColor& tint);
// A section of a grouped form: an optional header (a text or a widget), the rows in a rounded box, and
// an optional footer in the caption size.
QWidget* formSection(QWidget* header, const QList<QWidget*>& rows, const QString& footer, QWidget* parent);
QLabel* formHeader(const QString& text);
// A thin horizontal line across the available width.
QWidget* divider(QWidget* parent = nullptr);

} // namespace StatusWidgets

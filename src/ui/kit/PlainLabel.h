#pragma once
// A label of plain text (outside text never becomes markup) in a font role and a colour.

#include "ui/kit/ViewStyle.h"

#include <QColor>

class QLabel;
class QWidget;

namespace PlainLabel {

QLabel* make(const QString& text, ViewStyle::FontRole font, const QColor& color, QWidget* parent);
// Gives a label of another kind (one that cuts its text, say) the same font and colour.
void style(QLabel& label, ViewStyle::FontRole font, const QColor& color);
QLabel* make(const QString& text, ViewStyle::FontRole font, ViewStyle::TintRole tint, QWidget* parent);

} // namespace PlainLabel

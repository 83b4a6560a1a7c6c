/*
 * Makes labels that show their text literally, and puts a font and a text colour on new or
 * existing ones; a tint role is resolved to a colour first.
 */
#include "PlainLabel.h"

#include <QLabel>

namespace PlainLabel {

QLabel* make(const QString& text, ViewStyle::FontRole font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    style(*label, font, color);
    return label;
}

void style(QLabel& label, ViewStyle::FontRole font, const QColor& color)
{
    label.setFont(ViewStyle::font(font));
    // Changing a copy of the label's palette keeps its other colours.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QLabel* make(const QString& text, ViewStyle::FontRole font, ViewStyle::TintRole tint, QWidget* parent)
{
    return make(text, font, ViewStyle::tint(tint), parent);
}

} // namespace PlainLabel

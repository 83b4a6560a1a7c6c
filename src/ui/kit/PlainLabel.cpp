#include "PlainLabel.h"

#include <QLabel>

namespace PlainLabel {

QLabel* make(const QString& text, ViewStyle::FontRole font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::font(font));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* make(const QString& text, ViewStyle::FontRole font, ViewStyle::TintRole tint, QWidget* parent)
{
    return make(text, font, ViewStyle::tint(tint), parent);
}

} // namespace PlainLabel

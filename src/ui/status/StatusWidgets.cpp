#include "StatusWidgets.h"

#include <ui/kit/SymbolIcon.h>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rounded, faintly filled box of a form section with its thin outline.
class FormBox : public QWidget {
public:
    explicit FormBox(QWidget* parent) : QWidget(parent) { setContentsMargins(1, 1, 1, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewStyle::tint(ViewStyle::TintRole::secondary, 0.25), 1));
        painter.setBrush(ViewStyle::tint(ViewStyle::TintRole::secondary, 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

namespace StatusWidgets {

QLabel* text(const QString& text, ViewStyle::FontRole font, ViewStyle::TintRole tint, bool wrap,
             QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::font(font));
    label->setWordWrap(wrap);
    setTint(label, ViewStyle::tint(tint));
    return label;
}

void setTint(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QToolButton* iconButton(const QString& symbol, const QString& label, int side, ViewStyle::TintRole tint,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side - 6, side - 6));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    setIcon(button, symbol, ViewStyle::tint(tint));
    return button;
}

void setIcon(QToolButton* button, const QString& symbol, const QColor& tint)
{
    button->setProperty("symbol", symbol);
    button->setIcon(SymbolIcon::icon(symbol, tint));
}

QLabel* formHeader(const QString& header)
{
    QLabel* label = text(header, ViewStyle::FontRole::body, ViewStyle::TintRole::primary);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QWidget* formSection(QWidget* header, const QList<QWidget*>& rows, const QString& footer, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (header)
        column->addWidget(header);
    // Drawn, not styled: a style sheet here would style every row inside the box, which costs each of
    // thousands of rows its making, showing and deleting.
    auto* box = new FormBox(section);
    box->setObjectName(QStringLiteral("formBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(8);
    for (QWidget* row : rows)
        boxColumn->addWidget(row);
    column->addWidget(box);
    if (!footer.isEmpty())
        column->addWidget(
            text(footer, ViewStyle::FontRole::caption, ViewStyle::TintRole::secondary, true, section));
    return section;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ViewStyle::tint(ViewStyle::TintRole::secondary, 0.3));
    line->setPalette(palette);
    return line;
}

} // namespace StatusWidgets

/*
 * Draws two tool buttons by hand and reports the sizes that fit the drawing. HeaderCapsule lays
 * out symbol, name and count from left to right; widthFor and paintEvent walk the same parts with
 * the same gaps and insets, so a change to one needs the other. BranchTitleButton shortens its
 * title to the width it is given and places the chevron right after the text. Setters that can
 * alter the size call updateGeometry as well as update, so the layout asks again.
 */
#include "HeaderCapsule.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGap = 4;
constexpr int kChevron = 9;

int symbolSize(const QFont& font)
{
    return QFontMetrics(font).ascent();
}

} // namespace

HeaderCapsule::HeaderCapsule(const QString& name, const QString& symbol, Look look, QWidget* parent)
    : QToolButton(parent), m_name(name), m_symbol(symbol), m_look(look),
      m_tint(ViewStyle::tint(ViewStyle::TintRole::secondary))
{
    setObjectName(name);
    // paintEvent draws m_name itself; the text set here is what the button reports through
    // QToolButton.
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HeaderCapsule::setCount(std::optional<int> count)
{
    // Zero and negative counts become no count here, so the size and paint code need only ask
    // whether m_count is set.
    m_count = count && *count >= 1 ? count : std::nullopt;
    updateGeometry();
    update();
}

void HeaderCapsule::setIconOnly(bool iconOnly)
{
    if (m_iconOnly == iconOnly)
        return;
    m_iconOnly = iconOnly;
    updateGeometry();
    update();
}

void HeaderCapsule::setTint(const QColor& tint, qreal borderOpacity)
{
    m_tint = tint;
    m_borderOpacity = borderOpacity;
    update();
}

void HeaderCapsule::setSemibold(bool semibold)
{
    m_semibold = semibold;
    updateGeometry();
    update();
}

QFont HeaderCapsule::countFont()
{
    QFont font = ViewStyle::font(ViewStyle::FontRole::caption);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont HeaderCapsule::labelFont() const
{
    return m_semibold ? countFont() : ViewStyle::font(ViewStyle::FontRole::caption);
}

int HeaderCapsule::sideInset(bool iconOnly) const
{
    if (m_look == Look::filled)
        return iconOnly ? 8 : 10;
    // The tighter 6 applies only to a lone symbol; a count beside it brings back 8.
    return iconOnly && !m_count ? 6 : 8;
}

int HeaderCapsule::sideInset() const
{
    return sideInset(m_iconOnly);
}

// Takes the state as an argument so a caller can compare both widths without switching the
// capsule. Outlined, with a symbol of 11, a name of 40 and a count of 7, the full width is 11 + 4
// + 40 + 4 + 7 + 16 = 82, and icon-only it is 11 + 4 + 7 + 16 = 38.
int HeaderCapsule::widthFor(bool iconOnly) const
{
    const QFont font = labelFont();
    int width = symbolSize(font);
    if (!iconOnly)
        width += kGap + QFontMetrics(font).horizontalAdvance(m_name);
    if (m_count)
        width += kGap + QFontMetrics(countFont()).horizontalAdvance(QString::number(*m_count));
    return width + 2 * sideInset(iconOnly);
}

QSize HeaderCapsule::sizeHint() const
{
    const int vertical = m_look == Look::filled ? 4 : 3;
    return {widthFor(m_iconOnly), QFontMetrics(labelFont()).height() + 2 * vertical};
}

void HeaderCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in on each side keeps the whole 1-wide border inside the widget; a stroke
    // centred on the edge itself would lose its outer half.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    QColor foreground;
    if (m_look == Look::filled) {
        painter.fillPath(capsule, m_tint);
        foreground = Qt::white;
    } else {
        QColor border = m_tint;
        // The opacity scales the tint's own alpha, so a tint that is already translucent gets a
        // fainter border still.
        border.setAlphaF(m_tint.alphaF() * m_borderOpacity);
        painter.setPen(QPen(border, 1));
        painter.drawPath(capsule);
        foreground = m_count ? m_tint : palette().color(QPalette::WindowText);
    }
    // The pressed shade goes on before the symbol and text, which therefore keep their full
    // colour.
    if (isDown()) {
        painter.fillPath(capsule, QColor(128, 128, 128, 40));
    }
    const QFont font = labelFont();
    const int side = symbolSize(font);
    qreal x = sideInset();
    painter.drawPixmap(QPointF(x, (height() - side) / 2.0),
                       SymbolIcon::pixmap(m_symbol, foreground, side, devicePixelRatioF()));
    x += side;
    painter.setPen(foreground);
    if (!m_iconOnly) {
        x += kGap;
        painter.setFont(font);
        const int width = QFontMetrics(font).horizontalAdvance(m_name);
        // The extra 1 is slack, as a rectangle of exactly the measured width could clip the last
        // letter.
        painter.drawText(QRectF(x, 0, width + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
        x += width;
    }
    if (m_count) {
        x += kGap;
        const QString digits = QString::number(*m_count);
        painter.setFont(countFont());
        painter.drawText(QRectF(x, 0, QFontMetrics(countFont()).horizontalAdvance(digits) + 1, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, digits);
    }
}

BranchTitleButton::BranchTitleButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    QFont headline = font();
    headline.setBold(true);
    setFont(headline);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void BranchTitleButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
    update();
}

int BranchTitleButton::chevronRoom() const
{
    return showsChevron() ? kGap + kChevron : 0;
}

QString BranchTitleButton::shownTitle() const
{
    // Without a menu the title may use the full width; with one, 4 + 9 = 13 is held back, so a
    // button 100 wide leaves 87.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, width() - chevronRoom()));
}

QSize BranchTitleButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + chevronRoom() + 1, fontMetrics().height() + 4};
}

QSize BranchTitleButton::minimumSizeHint() const
{
    // Room for an ellipsis and the chevron is enough, which lets a layout squeeze the button far
    // below its sizeHint.
    return {fontMetrics().horizontalAdvance(u"…"_s) + chevronRoom(), fontMetrics().height() + 4};
}

void BranchTitleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int room = std::max(0, width() - chevronRoom());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
    if (!showsChevron())
        return;
    // The chevron follows the drawn text, not the right edge: in a room of 87, a title 50 wide
    // puts it at 54. The cap at room keeps it inside: 87 + 4 + 9 = 100, the full width.
    const int used = std::min(room, fontMetrics().horizontalAdvance(shownTitle()));
    painter.drawPixmap(QPointF(used + kGap, (height() - kChevron) / 2.0),
                       SymbolIcon::pixmap(u"chevron.down"_s, ViewStyle::tint(ViewStyle::TintRole::secondary),
                                          kChevron, devicePixelRatioF()));
}

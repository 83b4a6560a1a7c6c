/*
 * Paints a context gauge as a rounded track, a fill coloured by level and a thin mark. Sizes and
 * colours come from static functions of the gauge and the bar's dimensions, which paintEvent()
 * calls with the widget's current size. A changed gauge is stored and only schedules a repaint.
 */
#include "ContextBar.h"

#include <ui/kit/ViewStyle.h>

#include <QPainter>
#include <algorithm>

using ViewStyle::TintRole;

ContextBar::ContextBar(const ContextGauge& gauge, int height, QWidget* parent)
    : QWidget(parent), m_gauge(gauge), m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height + 4);
    // Clicks and hovering pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ContextBar::setGauge(const ContextGauge& gauge)
{
    if (m_gauge == gauge)
        return;
    m_gauge = gauge;
    update();
}

std::optional<qreal> ContextBar::fillWidth(const ContextGauge& gauge, qreal width, int height)
{
    if (!gauge.window || *gauge.window < 1)
        return std::nullopt;
    const double fraction = std::min(double(gauge.used) / double(*gauge.window), 1.0);
    // At width 100 and height 10, a 2% share gives 10 instead of 2, and use beyond the window
    // stops at 100. In a bar narrower than `height` the result exceeds the width, so paintEvent()
    // caps it.
    return std::max(qreal(height), width * std::max(0.0, fraction));
}

std::optional<qreal> ContextBar::markerOffset(const ContextGauge& gauge, qreal width)
{
    if (!gauge.window || *gauge.window < 1 || !gauge.compactAt)
        return std::nullopt;
    const double fraction = std::min(double(*gauge.compactAt) / double(*gauge.window), 1.0);
    // A mark at 100% of a bar 44 wide starts at 42.5, so its 1.5 points stay visible; the outer
    // bound holds it at 0 in a bar narrower than the mark.
    return std::max(0.0, std::min(width * fraction, width - kMarkerWidth));
}

QColor ContextBar::fillColor(ContextGauge::Level level)
{
    return levelColor(level, TintRole::accent);
}

QColor ContextBar::levelColor(ContextGauge::Level level, TintRole normal)
{
    switch (level) {
    case ContextGauge::Level::warning:
        return ViewStyle::tint(TintRole::orange);
    case ContextGauge::Level::critical:
        return ViewStyle::tint(TintRole::red);
    case ContextGauge::Level::normal:
        break;
    }
    return ViewStyle::tint(normal);
}

QSize ContextBar::sizeHint() const
{
    return {44, m_height + 4};
}

QSize ContextBar::minimumSizeHint() const
{
    return {m_height + 4, m_height + 4};
}

void ContextBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal width = this->width();
    const qreal height = this->height();
    const qreal radius = height / 2;
    painter.setBrush(ViewStyle::tint(TintRole::secondary, 0.2));
    painter.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
    const auto fill = fillWidth(m_gauge, width, m_height);
    // Without a usable window size the empty track is all that is drawn.
    if (!fill)
        return;
    painter.setBrush(fillColor(m_gauge.level()));
    painter.drawRoundedRect(QRectF(0, 0, std::min(*fill, width), height), radius, radius);
    if (const auto marker = markerOffset(m_gauge, width)) {
        painter.setBrush(ViewStyle::tint(TintRole::primary, 0.55));
        painter.drawRect(QRectF(*marker, 0, kMarkerWidth, height));
    }
}

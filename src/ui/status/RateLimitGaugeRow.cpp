#include "RateLimitGaugeRow.h"

#include "StatusWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

class GaugeBar : public QWidget {
public:
    GaugeBar(const RateLimitStatus::Window& window, const QDateTime& now, QWidget* parent)
        : QWidget(parent), m_window(window), m_now(now)
    {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(14);
    }
    QSize sizeHint() const override { return {60, 14}; }
    QSize minimumSizeHint() const override { return {0, 14}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal top = (height() - 5) / 2.0;
        const QRectF track(0, top, width(), 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::tint(ViewStyle::TintRole::secondary, 0.18));
        painter.drawRoundedRect(track, 2.5, 2.5);
        const qreal fill = RateLimitGaugeRow::fillWidth(m_window, m_now, width());
        if (fill <= 0)
            return;
        painter.setBrush(ViewStyle::tint(RateLimitGaugeRow::colorRole(m_window, m_now)));
        painter.drawRoundedRect(QRectF(0, top, fill, 5), 2.5, 2.5);
    }

private:
    RateLimitStatus::Window m_window;
    QDateTime m_now;
};

} // namespace

RateLimitGaugeRow::RateLimitGaugeRow(const RateLimitStatus::Window& window, const QDateTime& now,
                                     QWidget* parent)
    : QWidget(parent), m_window(window), m_now(now)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_label =
        StatusWidgets::text(labelText(window), ViewStyle::FontRole::caption2, ViewStyle::TintRole::secondary);
    QFont labelFont = m_label->font();
    labelFont.setWeight(QFont::Medium);
    m_label->setFont(labelFont);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_bar = new GaugeBar(window, now, this);
    m_value = StatusWidgets::text(valueText(window, now), ViewStyle::FontRole::caption2MonoDigits,
                                  colorRole(window, now));
    QFont valueFont = m_value->font();
    valueFont.setWeight(QFont::DemiBold);
    m_value->setFont(valueFont);
    m_value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_label);
    row->addWidget(m_bar, 1);
    row->addWidget(m_value);
    setFixedHeight(14);
    setAccessibleName(accessibleText(window, now));
}

bool RateLimitGaugeRow::hasPassed(const RateLimitStatus::Window& window, const QDateTime& now)
{
    return window.hasReset(now);
}

QString RateLimitGaugeRow::labelText(const RateLimitStatus::Window& window)
{
    if (window.labelOverride)
        return *window.labelOverride;
    if (window.keyRaw == u"five_hour"_s)
        return u"5시간"_s;
    if (window.keyRaw == u"seven_day"_s)
        return u"7일"_s;
    return window.keyRaw;
}

QString RateLimitGaugeRow::valueText(const RateLimitStatus::Window& window, const QDateTime& now)
{
    return hasPassed(window, now) ? u"—"_s : window.percentText();
}

ViewStyle::TintRole RateLimitGaugeRow::colorRole(const RateLimitStatus::Window& window, const QDateTime& now)
{
    if (hasPassed(window, now))
        return ViewStyle::TintRole::secondary;
    if (window.utilization >= 0.9)
        return ViewStyle::TintRole::red;
    if (window.utilization >= 0.75)
        return ViewStyle::TintRole::orange;
    return ViewStyle::TintRole::accent;
}

qreal RateLimitGaugeRow::fillWidth(const RateLimitStatus::Window& window, const QDateTime& now,
                                   qreal available)
{
    const double fraction = hasPassed(window, now) ? 0.0 : std::clamp(window.utilization, 0.0, 1.0);
    if (!(fraction > 0) || available <= 0)
        return 0;
    return std::max(fraction * available, 2.0);
}

QString RateLimitGaugeRow::accessibleText(const RateLimitStatus::Window& window, const QDateTime& now)
{
    return window.longLabel() + u' ' + (hasPassed(window, now) ? u"알 수 없음"_s : window.percentText());
}

QColor RateLimitGaugeRow::rowColor() const
{
    return ViewStyle::tint(colorRole(m_window, m_now));
}

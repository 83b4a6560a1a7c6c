#pragma once
// A borderless panel filled with a faint tint of the secondary text colour, its corners rounded by
// `radius` points, or into a pill when none is given; what it holds is laid out on top.

#include <ui/kit/ViewStyle.h>

#include <QPainter>
#include <QWidget>

#include <optional>

class RoundedFill : public QWidget {
public:
    RoundedFill(qreal alpha, std::optional<qreal> radius, QWidget* parent = nullptr)
        : QWidget(parent), m_alpha(alpha), m_radius(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewStyle::tint(ViewStyle::TintRole::secondary, m_alpha));
        const qreal radius = m_radius.value_or(height() / 2.0);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    qreal m_alpha;
    std::optional<qreal> m_radius;
};

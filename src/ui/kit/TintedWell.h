#pragma once
// A rounded ground faintly tinted in a role colour, for a block that sits inside a card.

#include "ui/kit/ViewStyle.h"

#include <QWidget>

class TintedWell : public QWidget {
public:
    TintedWell(ViewStyle::TintRole tint, qreal alpha, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ViewStyle::TintRole m_tint;
    qreal m_alpha;
};

#include "CapsuleRow.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

class Capsule : public QWidget {
public:
    Capsule(const QColor& fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        const qreal r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QColor m_fill;
};

} // namespace

CapsuleRow::CapsuleRow(const QColor& fill, QWidget* parent)
    : QWidget(parent), m_capsule(new Capsule(fill, this)), m_row(new QHBoxLayout(m_capsule))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 2);
    outer->addStretch(1);
    outer->addWidget(m_capsule, 1000);
    outer->addStretch(1);
    m_capsule->setMaximumWidth(kMaxWidth);
    m_capsule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row->setContentsMargins(12, 6, 12, 6);
    m_row->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

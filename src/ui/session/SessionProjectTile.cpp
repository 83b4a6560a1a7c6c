#include "SessionProjectTile.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

SessionProjectTile::SessionProjectTile(const QString& alias, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_size(size), m_color(color)
{
    // The first user-perceived character, so a Korean or accented alias keeps its whole letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, alias);
    const qsizetype end = finder.toNextBoundary();
    m_initial = end > 0 ? alias.left(end).toUpper() : QString();
    setFixedSize(size, size);
}

const QList<QColor>& SessionProjectTile::palette()
{
    static const QList<QColor> colors{QColor(0x0A84FF), QColor(0x30B0C7), QColor(0x34C759), QColor(0xFF9F0A),
                                      QColor(0xFF375F), QColor(0xBF5AF2), QColor(0x5E5CE6), QColor(0xAC8E68)};
    return colors;
}

QColor SessionProjectTile::color(const QString& alias, const QList<ProjectCatalogEntry>& entries)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).alias != alias)
            continue;
        if (entries.at(i).colorHex) {
            const QColor own = QColor::fromString(*entries.at(i).colorHex);
            if (own.isValid())
                return own;
        }
        return palette().at(i % palette().size());
    }
    return palette().at(qHash(alias, 0) % palette().size());
}

void SessionProjectTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_size * 0.25, m_size * 0.25);
    p.fillPath(path, m_color);
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(std::max(6, int(m_size * 0.55)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

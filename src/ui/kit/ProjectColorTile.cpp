/*
 * Paints a rounded square with the start of an alias in white, and holds the rules that give a
 * project its colour. A tile uses the colour it was given, or else one picked from the palette by
 * a hash of its alias. The static lookups over catalogue entries work differently: an entry's own
 * valid hex comes first, then its position in the list, and the hash serves only an alias that is
 * not listed.
 */
#include "ProjectColorTile.h"

#include <core/text/HorizontalSpace.h>

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

ProjectColorTile::ProjectColorTile(const QString& alias, int size, const std::optional<QColor>& color,
                                   QWidget* parent)
    : QWidget(parent), m_alias(alias), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget under the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProjectColorTile::setAlias(const QString& alias)
{
    if (alias == m_alias)
        return;
    m_alias = alias;
    update();
}

void ProjectColorTile::setColor(const std::optional<QColor>& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QColor ProjectColorTile::fill() const
{
    // Worked out at each paint, so a new alias also changes the colour of a tile that was given
    // none.
    return m_color ? *m_color : palette().at(stableIndex(m_alias, int(palette().size())));
}

QString ProjectColorTile::initial() const
{
    return initialOf(m_alias);
}

const QList<QColor>& ProjectColorTile::palette()
{
    // The order matters: hashes and list positions are indexes into it, so moving or adding a
    // colour recolours projects that have none of their own.
    static const QList<QColor> colors{
        QColor(0x00, 0x7a, 0xff), QColor(0xff, 0x95, 0x00), QColor(0x34, 0xc7, 0x59),
        QColor(0xff, 0x2d, 0x55), QColor(0xaf, 0x52, 0xde), QColor(0xff, 0x3b, 0x30),
        QColor(0x30, 0xb0, 0xc7), QColor(0x58, 0x56, 0xd6), QColor(0xa2, 0x84, 0x5e),
        QColor(0x32, 0xad, 0xe6),
    };
    return colors;
}

const QStringList& ProjectColorTile::paletteNames()
{
    // Runs parallel to palette(), name by name; change both together.
    static const QStringList names{u"파란색"_s, u"주황색"_s, u"초록색"_s, u"분홍색"_s, u"보라색"_s,
                                   u"빨간색"_s, u"청록색"_s, u"남색"_s,   u"갈색"_s,   u"하늘색"_s};
    return names;
}

int ProjectColorTile::stableIndex(const QString& alias, int count)
{
    // Written out by hand because qHash may be seeded differently in each run. For "a", 5381 * 33
    // + 97 = 177670, which with 10 colours gives index 0. Overflow simply wraps, as the type is
    // unsigned.
    std::uint64_t h = 5381;
    for (const char byte : alias.toUtf8())
        h = h * 33 + static_cast<unsigned char>(byte);
    const auto signedValue = static_cast<std::int64_t>(h);
    // The magnitude of INT64_MIN does not fit; any index in range will do for that one value.
    const std::uint64_t magnitude = signedValue < 0 ? std::uint64_t(0) - h : h;
    // A count of 0 gives index 0 instead of a division by zero.
    return int(magnitude % std::uint64_t(std::max(count, 1)));
}

QColor ProjectColorTile::color(const QString& alias, const QList<ProjectCatalogEntry>& entries)
{
    // Where an alias occurs twice, the first entry decides.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).alias == alias)
            return color(entries.at(i), i);
    return palette().at(stableIndex(alias, int(palette().size())));
}

QColor ProjectColorTile::color(const ProjectCatalogEntry& entry, qsizetype position)
{
    // Hex text that cannot be read counts as none. Positions past the palette start over: 12 takes
    // colour 2 of 10. A position must not be negative.
    if (entry.colorHex)
        if (std::optional<QColor> own = colorFromHex(*entry.colorHex))
            return *own;
    return palette().at(position % palette().size());
}

std::optional<QColor> ProjectColorTile::colorFromHex(const QString& text)
{
    QStringView digits = HorizontalSpace::trimmedBlanksAndTabs(text);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // Neither the three-digit short form nor eight digits with alpha is accepted.
    if (digits.size() != 6)
        return std::nullopt;
    for (const QChar c : digits)
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    const uint value = digits.toUInt(nullptr, 16);
    // "#FF9500" becomes 255, 149, 0.
    return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

QString ProjectColorTile::toHex(const QColor& color)
{
    // Colours held in another model, such as HSV, are converted first; alpha is dropped.
    const QColor rgb = color.toRgb();
    auto component = [](float value) { return int(std::clamp(std::lround(value * 255.0), 0L, 255L)); };
    return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()),
                             component(rgb.blueF()));
}

QString ProjectColorTile::initialOf(const QString& alias)
{
    if (alias.isEmpty())
        return u"?"_s;
    // Cutting at a grapheme boundary keeps a letter with its combining marks, or an emoji of
    // several code units, in one piece.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, alias);
    const qsizetype end = graphemes.toNextBoundary();
    return alias.left(end > 0 ? end : 1).toUpper();
}

void ProjectColorTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    const qreal radius = 0.26 * m_size;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill());
    QFont font = this->font();
    font.setBold(true);
    // The letter scales with the tile but never goes under 6 pixels: size 40 gives 21, size 10
    // would give 5 and gets 6.
    font.setPixelSize(std::max(6, int(std::lround(0.52 * m_size))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, initial());
}

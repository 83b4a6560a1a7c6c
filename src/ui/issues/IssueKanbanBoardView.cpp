#include "IssueKanbanBoardView.h"

#include "IssueGraphStatusStyle.h"
#include "IssueStatusStyle.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

constexpr double inset = 14;
constexpr double columnWidth = 236;
constexpr double columnSpacing = 12;
constexpr double cardSpacing = 6;

QFont idFont()
{
    QFont f = ViewStyle::font(FontRole::captionMono);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont headerFont()
{
    QFont f = ViewStyle::font(FontRole::caption);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The lines `text` wraps to in `width`, at most `limit`, each cut to fit; the last one elided.
QStringList wrapped(const QString& text, const QFont& font, double width, int limit)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (lines.size() < limit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == limit - 1 && line.textStart() + line.textLength() < text.size())
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        else
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

IssueKanbanBoardPicture::IssueKanbanBoardPicture(IssueKanban::Board board, std::optional<QString> selectedID,
                                                 std::optional<QSet<QString>> searchMatches)
    : m_board(std::move(board)), m_selectedID(std::move(selectedID)),
      m_searchMatches(std::move(searchMatches))
{
    const QFontMetricsF small(ViewStyle::font(FontRole::caption2));
    const QFontMetricsF ids(idFont());
    const QFontMetricsF header(headerFont());
    if (!m_board.emptyKnownStatuses.isEmpty())
        m_noteHeight = 8 + small.height();
    double bottom = 0;
    double x = inset;
    for (const IssueKanban::Column& column : m_board.columns) {
        Column c{column.status, int(column.cards.size()), {}, {}};
        double y = m_noteHeight + inset;
        c.header = QRectF(x, y, columnWidth, std::max(header.height(), small.height()));
        y += c.header.height() + cardSpacing;
        for (const IssueGraph::Node& node : column.cards) {
            const int lines = std::max<int>(
                1, int(wrapped(node.title, ViewStyle::font(FontRole::caption2), columnWidth - 16, 3).size()));
            const double height =
                7 + std::max(ids.height(), small.height()) + 4 + lines * small.lineSpacing() + 7;
            c.cards.append({node, QRectF(x, y, columnWidth, height), lines});
            y += height + cardSpacing;
        }
        bottom = std::max(bottom, y - cardSpacing);
        m_columns.append(c);
        x += columnWidth + columnSpacing;
    }
    const double width = m_columns.isEmpty() ? 2 * inset : x - columnSpacing + inset;
    m_size = QSizeF(std::max(width, 1.0), std::max(bottom + inset, m_noteHeight + 2 * inset));
}

QString IssueKanbanBoardPicture::note() const
{
    if (m_board.emptyKnownStatuses.isEmpty())
        return {};
    QStringList words;
    for (const IssueStatus& status : m_board.emptyKnownStatuses)
        words << IssueStatusStyle::word(status);
    return u"비어 있는 상태: "_s + words.join(u" · "_s);
}

QStringList IssueKanbanBoardPicture::headers() const
{
    QStringList result;
    for (const Column& c : m_columns)
        result << IssueStatusStyle::word(c.status) + u' ' + QString::number(c.count);
    return result;
}

std::optional<QRectF> IssueKanbanBoardPicture::cardFrame(const QString& id) const
{
    for (const Column& c : m_columns)
        for (const Card& card : c.cards)
            if (card.node.id == id)
                return card.frame;
    return std::nullopt;
}

bool IssueKanbanBoardPicture::isSelected(const IssueGraph::Node& node) const
{
    return m_selectedID && node.key == m_selectedID->toLower();
}

double IssueKanbanBoardPicture::cardOpacity(const IssueGraph::Node& node) const
{
    if (m_searchMatches && !m_searchMatches->contains(node.key))
        return 0.2;
    return node.status.isTerminal() ? 0.6 : 1.0;
}

void IssueKanbanBoardPicture::paint(QPainter& p, const QRectF& visible) const
{
    const QFont small = ViewStyle::font(FontRole::caption2);
    const QFont ids = idFont();
    const QFontMetricsF smallMetrics(small);
    const QFontMetricsF idMetrics(ids);
    if (m_noteHeight > 0) {
        p.setFont(small);
        p.setPen(ViewStyle::tint(TintRole::tertiary));
        p.drawText(QPointF(inset, 8 + smallMetrics.ascent()), note());
    }
    const QColor accent = ViewStyle::tint(TintRole::accent);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (const Column& c : m_columns) {
        if (c.header.right() < visible.left() || c.header.left() > visible.right())
            continue;
        const QColor statusColor = IssueStatusStyle::color(c.status);
        // Header: symbol, word, count.
        const double iconSize = std::round(smallMetrics.height());
        double x = c.header.left() + 4;
        const double centre = c.header.center().y();
        const QPixmap icon =
            IssueGraphStatusStyle::pixmap(c.status, int(iconSize), dpr * p.transform().m11());
        p.drawPixmap(QRectF(x, centre - iconSize / 2, iconSize, iconSize), icon, QRectF(icon.rect()));
        x += iconSize + 6;
        const QFont hf = headerFont();
        const QFontMetricsF hm(hf);
        p.setFont(hf);
        p.setPen(statusColor);
        const QString word = IssueStatusStyle::word(c.status);
        const QString shown = hm.elidedText(word, Qt::ElideRight, c.header.right() - x - 40);
        p.drawText(QPointF(x, centre - hm.height() / 2 + hm.ascent()), shown);
        x += hm.horizontalAdvance(shown) + 6;
        p.setFont(ViewStyle::font(FontRole::caption2MonoDigits));
        p.setPen(ViewStyle::tint(TintRole::tertiary));
        p.drawText(QPointF(x, centre - smallMetrics.height() / 2 + smallMetrics.ascent()),
                   QString::number(c.count));

        for (const Card& card : c.cards) {
            if (!card.frame.intersects(visible))
                continue;
            const IssueGraph::Node& node = card.node;
            const bool selected = isSelected(node);
            p.save();
            p.setOpacity(cardOpacity(node));
            QPainterPath shape;
            const double lineWidth = selected ? 2 : 1;
            const QRectF inside =
                card.frame.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
            shape.addRoundedRect(inside, 7, 7);
            QColor fill = selected ? accent : statusColor;
            fill.setAlphaF(fill.alphaF() * (selected ? 0.16 : 0.1));
            p.fillPath(shape, fill);
            QColor border = selected ? accent : statusColor;
            if (!selected)
                border.setAlphaF(border.alphaF() * 0.35);
            p.strokePath(shape, QPen(border, lineWidth));

            const QRectF inner = card.frame.adjusted(8, 7, -8, -7);
            const double rowHeight = std::max(idMetrics.height(), smallMetrics.height());
            const double rowCentre = inner.top() + rowHeight / 2;
            QString tag;
            QColor tagColor = ViewStyle::tint(ViewStyle::TintRole::teal);
            if (node.kind == IssueGraph::Kind::boardOnly) {
                tag = u"파일 없음"_s;
                tagColor = ViewStyle::tint(TintRole::tertiary);
            } else if (!node.milestone.isEmpty()) {
                tag = node.milestone;
            }
            double tagWidth = 0;
            if (!tag.isEmpty()) {
                tag = smallMetrics.elidedText(tag, Qt::ElideRight, inner.width() / 2);
                tagWidth = smallMetrics.horizontalAdvance(tag);
                p.setFont(small);
                p.setPen(tagColor);
                p.drawText(QPointF(inner.right() - tagWidth,
                                   rowCentre - smallMetrics.height() / 2 + smallMetrics.ascent()),
                           tag);
            }
            p.setFont(ids);
            p.setPen(ViewStyle::tint(TintRole::primary));
            p.drawText(QPointF(inner.left(), rowCentre - idMetrics.height() / 2 + idMetrics.ascent()),
                       idMetrics.elidedText(node.id, Qt::ElideRight, inner.width() - tagWidth - 2));
            p.setFont(small);
            p.setPen(ViewStyle::tint(TintRole::secondary));
            double y = inner.top() + rowHeight + 4;
            for (const QString& line : wrapped(node.title, small, inner.width(), 3)) {
                p.drawText(QPointF(inner.left(), y + smallMetrics.ascent()), line);
                y += smallMetrics.lineSpacing();
            }
            p.restore();
        }
    }
}

std::optional<IssueGraphPicture::Hit> IssueKanbanBoardPicture::hitAt(const QPointF& point) const
{
    if (m_noteHeight > 0 && point.y() >= 0 && point.y() < m_noteHeight + inset / 2 && point.x() >= inset &&
        point.x() <= inset + QFontMetricsF(ViewStyle::font(FontRole::caption2)).horizontalAdvance(note()))
        return Hit{QString(), false, u"이 상태의 독립 이슈가 하나도 없어 열을 그리지 않았습니다"_s};
    for (const Column& c : m_columns) {
        if (point.x() < c.header.left() || point.x() > c.header.right())
            continue;
        for (const Card& card : c.cards) {
            QPainterPath shape;
            shape.addRoundedRect(card.frame, 7, 7);
            if (shape.contains(point))
                return Hit{card.node.id, card.node.kind != IssueGraph::Kind::boardOnly, helpText(card.node)};
        }
    }
    return std::nullopt;
}

QList<IssueGraphPicture::Element> IssueKanbanBoardPicture::elements() const
{
    QList<Element> result;
    for (const Column& c : m_columns)
        for (const Card& card : c.cards)
            result.append({card.node.id, card.frame, accessibilityText(card.node), helpText(card.node),
                           card.node.kind != IssueGraph::Kind::boardOnly, isSelected(card.node)});
    return result;
}

QString IssueKanbanBoardPicture::helpText(const IssueGraph::Node& node)
{
    if (node.kind == IssueGraph::Kind::boardOnly)
        return node.id + u" · "_s + node.title + u"\n보드에만 있는 행 — 이슈 파일이 아직 없습니다"_s;
    QString text = node.id + u" · "_s + node.title + u"\n상태: "_s + IssueStatusStyle::word(node.status);
    if (!node.milestone.isEmpty())
        text += u"\n마일스톤: "_s + node.milestone;
    return text;
}

QString IssueKanbanBoardPicture::accessibilityText(const IssueGraph::Node& node)
{
    return node.id + u" "_s + node.title + u", "_s + IssueStatusStyle::word(node.status);
}

/*
 * Paints the captions above the history table and lets the user drag column edges. The widths come
 * in through setColumns, which stores them, moves the handles and repaints. A drag changes nothing
 * here by itself: the handle's callback emits columnResized, and the header follows once the owner
 * passes new columns to setColumns. Painting, titles and the graph's caption width draw on the
 * same cell list, so they agree on captions and order.
 */
#include "GitLogHeader.h"

#include "ui/kit/SidebarResizeHandle.h"
#include "ui/kit/TrailingResizeHandle.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/GitGraphModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCellPadding = 6;

struct Cell {
    QString title;
    double width;
};

QList<Cell> cells(const GitLogColumns& columns)
{
    // The order is the one on screen: paintEvent adds up widths along this list, and
    // graphTitleWidth takes the first entry as the graph.
    QList<Cell> out{
        {u"그래프"_s, columns.graph}, {u"설명"_s, columns.description}, {u"커밋"_s, columns.commit}};
    if (columns.author)
        out.append({u"작성자"_s, *columns.author});
    if (columns.date)
        out.append({u"날짜"_s, *columns.date});
    return out;
}

} // namespace

GitLogHeader::GitLogHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(22);
    setAccessibleName(u"커밋 표 머리"_s);
    auto width = [this](int column) {
        // The handle gets a function, not a number, so it reads the width m_columns holds at the
        // time of the call. The fallbacks for hidden columns equal the defaults in
        // GitLogColumns::Stored.
        return [this, column] {
            switch (column) {
            case GitGraphModel::graphColumn:
                return m_columns.graph;
            case GitGraphModel::commitColumn:
                return m_columns.commit;
            case GitGraphModel::authorColumn:
                return m_columns.author.value_or(130);
            default:
                return m_columns.date.value_or(116);
            }
        };
    };
    auto store = [this](int column) {
        return [this, column](double value) { emit columnResized(column, value); };
    };
    m_handles.insert(GitGraphModel::graphColumn,
                     new SidebarResizeHandle(width(GitGraphModel::graphColumn),
                                             store(GitGraphModel::graphColumn), 24, 480, this));
    // These limits, and 24 to 480 for the graph above, repeat the ranges in
    // GitLogColumns::compute; change both together, or a dragged width would be clamped to another
    // value there.
    const struct {
        int column;
        double low;
        double high;
    } trailing[] = {{GitGraphModel::commitColumn, 56, 180},
                    {GitGraphModel::authorColumn, 60, 320},
                    {GitGraphModel::dateColumn, 80, 220}};
    for (const auto& t : trailing)
        m_handles.insert(t.column,
                         new TrailingResizeHandle(width(t.column), store(t.column), t.low, t.high, this));
    for (ResizeHandle* handle : std::as_const(m_handles))
        handle->setFixedHeight(22);
}

void GitLogHeader::setColumns(const GitLogColumns& columns)
{
    m_columns = columns;
    placeHandles();
    update();
}

double GitLogHeader::graphTitleWidth()
{
    const QFontMetricsF metrics(ViewStyle::font(ViewStyle::FontRole::caption));
    // The text is rounded up before the padding on both sides is added: 20.3 becomes 21 + 12 = 33.
    return std::ceil(metrics.horizontalAdvance(cells({}).first().title)) + 2 * kCellPadding;
}

QStringList GitLogHeader::titles() const
{
    QStringList out;
    for (const Cell& cell : cells(m_columns))
        out.append(cell.title);
    return out;
}

void GitLogHeader::placeHandles()
{
    // Each handle's 8-point strip is centred on its edge.
    const double commitLeft = m_columns.graph + m_columns.description;
    // A hidden author counts as 0. With graph 60, description 402, commit 76 and author 130, the
    // edges lie at 462 for commit, 538 for author and 668 for date; an 8-wide handle for 462 is
    // placed at 458.
    const double authorLeft = commitLeft + m_columns.commit;
    const double dateLeft = authorLeft + m_columns.author.value_or(0);
    auto place = [this](int column, double edge, bool shown) {
        ResizeHandle* handle = m_handles.value(column);
        handle->setVisible(shown);
        handle->move(int(std::round(edge)) - handle->width() / 2, 0);
        handle->raise();
    };
    place(GitGraphModel::graphColumn, m_columns.graph, true);
    place(GitGraphModel::commitColumn, commitLeft, true);
    place(GitGraphModel::authorColumn, authorLeft, m_columns.author.has_value());
    place(GitGraphModel::dateColumn, dateLeft, m_columns.date.has_value());
}

void GitLogHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = ViewStyle::font(ViewStyle::FontRole::caption);
    painter.setFont(font);
    painter.setPen(ViewStyle::tint(ViewStyle::TintRole::secondary));
    double x = 0;
    for (const Cell& cell : cells(m_columns)) {
        const QRectF frame(x, 0, cell.width, height());
        // The clip set for one cell would otherwise hold for the next, so each cell is painted
        // between save and restore.
        painter.save();
        painter.setClipRect(frame);
        const QRectF text = frame.adjusted(kCellPadding, 0, -kCellPadding, 0);
        // A column dragged narrower than its caption ends it with an ellipsis, never in the middle of a
        // letter.
        const QString shown =
            QFontMetricsF(font).elidedText(cell.title, Qt::ElideRight, std::max(0.0, text.width()));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        painter.restore();
        x += cell.width;
    }
}

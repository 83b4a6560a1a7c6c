/*
 * Measures and paints the rows of a DiffLinesModel for an item view. layoutFor() gives the text
 * rectangle, font and wrap flags of a row, and both sizeHint() and paint() use it, so the measured
 * height fits what is drawn. Measured heights stay in m_heights until clearCache() is called. The
 * key holds neither text, gutter nor font, so the cache must be cleared when one of them changes.
 */
#include "DiffLineDelegate.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/DiffLinesModel.h"

#include <QFontDatabase>
#include <QPainter>

using namespace Qt::StringLiterals;
using Kind = GitDiff::Line::Kind;
using RowKind = DiffLinesModel::RowKind;

namespace {

const QColor kAdded(52, 199, 89);
const QColor kRemoved(255, 59, 48);
const QColor kBlue(0, 122, 255);
// Width of the column for the plus or minus sign, between the number columns and the code.
constexpr int kSign = 14;

QFont mono(double points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    return font;
}

QColor tertiary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(0.35f);
    return color;
}

} // namespace

DiffLineDelegate::DiffLineDelegate(const DiffLinesModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

DiffLineDelegate::Layout DiffLineDelegate::layoutFor(const QRect& rect, const QModelIndex& index) const
{
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    switch (m_model.rowKind(index.row())) {
    case RowKind::notice:
        // The extra 18 leaves room for the 14-wide scissors that paint() draws at 10, plus a gap
        // of 4.
        return {rect.adjusted(10 + 18, 4, -10, -4), caption, Qt::TextWordWrap};
    case RowKind::endMarker:
        return {rect.adjusted(10, 6, -10, -6), caption, Qt::TextWordWrap};
    case RowKind::line:
        break;
    }
    // line() subtracts the notice count from the row, so it is valid only for line rows; the other
    // kinds have returned by now.
    const GitDiff::Line& line = m_model.line(index.row());
    switch (line.kind) {
    case Kind::meta:
    case Kind::noNewline:
        return {rect.adjusted(10, 1, -10, -1), mono(caption.pointSizeF() * 0.9), Qt::TextWrapAnywhere};
    case Kind::hunk:
        return {rect.adjusted(10, 3, -10, -3), mono(caption.pointSizeF()), Qt::TextWrapAnywhere};
    default:
        // Two number columns and the sign column come first. With a gutter of 29 the code starts
        // at 2 * 29 + 14 = 72.
        return {rect.adjusted(2 * m_model.gutter() + kSign, 1, -8, -1), mono(11),
                Qt::TextWrapAnywhere | Qt::TextExpandTabs};
    }
}

QSize DiffLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The lower bound also keeps the width positive, so its conversion to quint64 cannot spill
    // into the row half of the key.
    const int width = std::max(60, option.rect.width());
    const quint64 key = (quint64(index.row()) << 32) | quint64(width);
    if (const auto hit = m_heights.constFind(key); hit != m_heights.constEnd())
        return QSize(width, *hit);
    const Layout layout = layoutFor(QRect(0, 0, width, 100000), index);
    // At the minimum width the columns can use up the whole row and leave a negative text width,
    // hence the floor of 10.
    const QRect bounds = QFontMetrics(layout.font)
                             .boundingRect(QRect(0, 0, std::max(10, layout.textRect.width()), 100000),
                                           layout.flags, index.data().toString());
    // The row is laid out 100000 high, so the height missing from textRect is the vertical
    // margins: for a hunk header 100000 - 99994 = 6.
    int height = bounds.height() + (100000 - layout.textRect.height());
    // The row kind is tested first because line() may not be called for notices or the end marker.
    // A hunk header is held to two lines: with a line spacing of 13 the cap is 2 * 13 + 6 = 32.
    if (m_model.rowKind(index.row()) == RowKind::line && m_model.line(index.row()).kind == Kind::hunk)
        height = std::min(height, 2 * QFontMetrics(layout.font).lineSpacing() + 6);
    m_heights.insert(key, height);
    return QSize(width, height);
}

void DiffLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    painter->save();
    const QRect rect = option.rect;
    const Layout layout = layoutFor(rect, index);
    painter->setFont(layout.font);
    const QString text = index.data().toString();
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    // The selection is filled first. The row backgrounds painted over it are translucent, so it
    // still shows through.
    if (option.state & QStyle::State_Selected) {
        QColor selected = option.palette.color(QPalette::Highlight);
        selected.setAlphaF(0.2f);
        painter->fillRect(rect, selected);
    }
    switch (m_model.rowKind(index.row())) {
    case RowKind::notice:
        painter->drawPixmap(rect.left() + 10, rect.top() + 5, SymbolIcon::pixmap(u"scissors"_s, orange, 14));
        painter->setPen(orange);
        painter->drawText(layout.textRect, layout.flags, text);
        break;
    case RowKind::endMarker:
        painter->setPen(orange);
        painter->drawText(layout.textRect, layout.flags, text);
        break;
    case RowKind::line: {
        const GitDiff::Line& line = m_model.line(index.row());
        if (line.kind == Kind::meta || line.kind == Kind::noNewline) {
            painter->setPen(tertiary(option.palette));
            painter->drawText(layout.textRect, layout.flags, text);
            break;
        }
        if (line.kind == Kind::hunk) {
            QColor background = kBlue;
            background.setAlphaF(0.08f);
            painter->fillRect(rect, background);
            painter->setPen(ViewStyle::tint(ViewStyle::TintRole::secondary));
            painter->drawText(layout.textRect, layout.flags, text);
            break;
        }
        if (line.kind != Kind::context) {
            // Meta, missing-newline, hunk and context lines are already excluded, so what is not
            // added is treated as removed.
            QColor background = line.kind == Kind::added ? kAdded : kRemoved;
            background.setAlphaF(0.12f);
            painter->fillRect(rect, background);
        }
        const int gutter = m_model.gutter();
        const int lineHeight = QFontMetrics(layout.font).height();
        painter->setPen(tertiary(option.palette));
        // A side without a number stays blank. The column is drawn 4 narrower than the gutter to
        // keep the right-aligned digits off the next column.
        auto number = [&](const std::optional<int>& n, int left) {
            if (n)
                painter->drawText(QRect(left, rect.top() + 1, gutter - 4, lineHeight),
                                  Qt::AlignRight | Qt::AlignTop, QString::number(*n));
        };
        number(line.oldNumber, rect.left());
        number(line.newNumber, rect.left() + gutter);
        // One line high and 1 below the top, like the numbers, so the sign stays beside the first
        // line of a wrapped row.
        const QRect sign(rect.left() + 2 * gutter, rect.top() + 1, kSign, lineHeight);
        if (line.kind == Kind::added) {
            painter->setPen(kAdded);
            painter->drawText(sign, Qt::AlignCenter, u"+"_s);
        } else if (line.kind == Kind::removed) {
            painter->setPen(kRemoved);
            painter->drawText(sign, Qt::AlignCenter, u"\u2212"_s);
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(layout.textRect, layout.flags, text);
        break;
    }
    }
    painter->restore();
}

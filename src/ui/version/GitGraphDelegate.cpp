/*
 * Draws the cells of the history table from three sources: cell texts through index.data(), edges
 * and dots straight from the model by row number, and the selected, copied and hovered values set
 * from outside. paint() lays down the selection tint first, sends the working-tree row's text
 * columns to their own routine and then switches on the column. Ref tokens are laid out by
 * refTokenRects(), which painting and click handling share, so a token is hit where it is drawn.
 * The selected, copied and hovered values are only read here, and setting them requests no
 * repaint.
 */
#include "GitGraphDelegate.h"

#include "ui/kit/ViewStyle.h"
#include "ui/version/GitGraphModel.h"
#include "ui/version/SubjectAndRefsLayout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace GitGraphLayout;

namespace {

// Applied left and right of the text in the cells. Painting and refTokenRects() must use the same
// value, or tokens and subject would be measured against different areas.
constexpr double kPadding = 6;
constexpr double kTokenSpacing = 4;
constexpr double kTokenPadding = 5;

// Hashes in a monospaced face at 10 points; ref badges at 9 points, medium weight.
QFont tokenFont(const QFont& base, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    font.setPointSizeF(monospaced ? 10 : 9);
    if (!monospaced)
        font.setWeight(QFont::Medium);
    return font;
}

// Stands in for the normal colour of a hash or ref token while its value equals the copied one.
const QColor kCopiedGreen(52, 199, 89);

} // namespace

// The model is kept by reference, so it must outlive the delegate. Rows are looked up in it by
// index.row(), which therefore has to be this model's own row number.
GitGraphDelegate::GitGraphDelegate(const GitGraphModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

QSize GitGraphDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The height has to stay kRowHeight: paintGraph() moves the graph by that much per row, and
    // edges join up across neighbouring cells only if the cells are equally high.
    return QSize(40, int(kRowHeight));
}

QColor GitGraphDelegate::refColor(const QString& name)
{
    if (name == u"HEAD"_s)
        return QColor(0, 122, 255);
    if (name.startsWith(u"origin/"_s))
        return QColor(52, 199, 89);
    return ViewStyle::tint(ViewStyle::TintRole::secondary);
}

void GitGraphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Clip, font, pen and translation set for one cell must not leak into the next, so each way
    // out of this function has to reach a restore().
    painter->save();
    const QString key = index.data(GitGraphModel::keyRole).toString();
    // Each cell of a row returns the same key, so the tint filled cell by cell reads as one band
    // across the row. It goes down first so that graph and text stay on top of it.
    if (m_selectedKey && *m_selectedKey == key) {
        QColor accent = option.palette.color(QPalette::Highlight);
        accent.setAlphaF(0.18f);
        painter->fillRect(option.rect, accent);
    }
    const QRect cell = option.rect;
    const QRectF text = QRectF(cell).adjusted(kPadding, 0, -kPadding, 0);
    if (index.column() >= GitGraphModel::descriptionColumn &&
        index.data(GitGraphModel::isWorkingTreeRole).toBool()) {
        paintWorkingTreeTitle(painter, option, index);
        painter->restore();
        return;
    }
    switch (index.column()) {
    case GitGraphModel::graphColumn:
        paintGraph(painter, cell, index.row());
        break;
    case GitGraphModel::descriptionColumn:
        paintDescription(painter, option, index);
        break;
    case GitGraphModel::commitColumn: {
        const QString shortHash = index.data().toString();
        // Leaves the switch, not the function, so the restore() at the end still runs.
        if (shortHash.isEmpty())
            break;
        // The display text is the shortened hash; the edit role gives the full one, and that is
        // what the copied and hovered values are compared with.
        const QString hash = index.data(Qt::EditRole).toString();
        const bool copied = m_copiedValue && *m_copiedValue == hash;
        painter->setClipRect(cell);
        QFont font = tokenFont(option.font, true);
        // Underlined under the pointer, as a link that copies.
        font.setUnderline(!copied && m_hoveredToken == hash);
        painter->setFont(font);
        painter->setPen(copied ? kCopiedGreen : ViewStyle::tint(ViewStyle::TintRole::secondary));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shortHash);
        break;
    }
    case GitGraphModel::authorColumn:
    case GitGraphModel::dateColumn: {
        QFont font = ViewStyle::font(ViewStyle::FontRole::caption);
        painter->setFont(font);
        painter->setPen(index.column() == GitGraphModel::dateColumn
                            ? ViewStyle::tint(ViewStyle::TintRole::secondary)
                            : option.palette.color(QPalette::Text));
        // Measured with the caption font that is drawn, not with option.fontMetrics, which belongs
        // to the view's font and would cut at the wrong place.
        const QString shown =
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, int(text.width()));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        break;
    }
    default:
        break;
    }
    painter->restore();
}

void GitGraphDelegate::paintGraph(QPainter* painter, const QRect& cell, int row) const
{
    // The clip is set in cell coordinates and so has to come before the translation. It also lets
    // each row draw the whole path of a long edge while only its own band shows.
    painter->setClipRect(cell);
    painter->setRenderHint(QPainter::Antialiasing);
    // Graph coordinates put row `row`'s band at 24 × row; shift it onto the cell.
    painter->translate(cell.left(), cell.top() - kRowHeight * row);
    // With row 3 at cell top 50 the shift is 50 - 72 = -22, so the dot centre at 84 lands on 62,
    // 12 below the cell's top. Edges come first so that the dot covers their ends.
    for (const GitGraphModel::Edge* edge : m_model.edgesThrough(row)) {
        QColor color = edge->color;
        color.setAlphaF(float(color.alphaF() * edge->opacity));
        painter->setPen(QPen(color, kEdgeWidth, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(edge->path);
    }
    const GitGraphModel::Dot& dot = m_model.dot(row);
    if (dot.isWorkingTree) {
        painter->setPen(QPen(dot.color, kWorkingTreeLineWidth));
        painter->setBrush(Qt::NoBrush);
        // The pen straddles the outline, so half its width is taken off: 7 - 1.25 = 5.75, and the
        // stroke's outer edge lies at 7, where the model starts the edge down to HEAD.
        const double r = kWorkingTreeDotR - kWorkingTreeLineWidth / 2;
        painter->drawEllipse(dot.centre, r, r);
        return;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(dot.color);
    painter->drawEllipse(dot.centre, kDotR, kDotR);
    // The ring has radius 7 and a 1.5 pen, so it begins at 6.25 and leaves a gap around the 4.5
    // dot.
    if (dot.isHead) {
        QColor ring = dot.color;
        ring.setAlphaF(0.5f);
        painter->setPen(QPen(ring, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(dot.centre, kDotR + 2.5, kDotR + 2.5);
    }
}

void GitGraphDelegate::paintToken(QPainter* painter, const QRectF& rect, const QString& text,
                                  const QColor& color, bool hovered) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(hovered ? 0.35f : 0.2f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, 3, 3);
    painter->setPen(color);
    // Derived from the painter's current font, which paintDescription() sets to the view's font.
    // Later tokens start from the token font already set, and the size and weight come out the
    // same.
    painter->setFont(tokenFont(painter->font(), false));
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void GitGraphDelegate::paintWorkingTreeTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    // The working tree has no hash, author or date: its title runs on over those empty cells rather than
    // being cut at the end of its own. Each cell draws the part of the title that falls in it.
    const QRect cell = option.rect;
    // Without a table view as the option's widget the title stays within this one cell.
    QRect title = cell;
    if (const auto* table = qobject_cast<const QTableView*>(option.widget)) {
        const QHeaderView* header = table->horizontalHeader();
        // Viewport positions include the horizontal scroll, so each cell works out the same title
        // rectangle and the clipped pieces join into one line. QRect's right edge is inclusive,
        // hence the - 1 below.
        title.setLeft(header->sectionViewportPosition(GitGraphModel::descriptionColumn));
        title.setRight(header->length() - header->offset() - 1);
    }
    const QRectF inner = QRectF(title).adjusted(kPadding, 0, -kPadding, 0);
    // Read from the description column whichever cell is being painted, since the row's other
    // columns have no display text.
    const QString subject = index.siblingAtColumn(GitGraphModel::descriptionColumn).data().toString();
    painter->setClipRect(cell);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QString shown = option.fontMetrics.elidedText(subject, Qt::ElideRight, int(inner.width()));
    painter->drawText(inner, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

// The result depends on the cell and the base font, so a caller testing clicks has to pass the
// same ones as painting does. Each rectangle is paired with the full ref name, not the shortened
// text shown.
QList<QPair<QRectF, QString>> GitGraphDelegate::refTokenRects(const QRect& cell, const QModelIndex& index,
                                                              const QFont& base) const
{
    QList<QPair<QRectF, QString>> out;
    const QStringList refs = index.data(GitGraphModel::refsRole).toStringList();
    if (refs.isEmpty())
        return out;
    const QFont font = tokenFont(base, false);
    const QFontMetricsF tokenMetrics(font);
    QList<double> widths;
    double badgeIdeal = 0;
    for (const QString& ref : refs) {
        widths.append(tokenMetrics.horizontalAdvance(refDisplay(ref)) + 2 * kTokenPadding);
        badgeIdeal += widths.last();
    }
    // Gaps lie only between tokens: three tokens add two gaps, 8 in all.
    badgeIdeal += kTokenSpacing * (refs.size() - 1);
    // A pixel of slack so a subject measured to fit is not elided by rounding.
    const double subjectIdeal = std::ceil(QFontMetricsF(base).horizontalAdvance(index.data().toString())) + 1;
    const QRectF inner = QRectF(cell).adjusted(kPadding, 0, -kPadding, 0);
    const auto placed = SubjectAndRefsLayout{6, 0.5}.place(inner.width(), subjectIdeal, badgeIdeal);
    double x = inner.left() + placed.badgeX;
    const double limit = inner.left() + placed.badgeX + placed.badgeWidth;
    // A token that starts before the limit keeps its full width, and those starting at or past it
    // are dropped. With a limit of 100 and widths of 60, tokens start at 0 and 64, and the third,
    // at 128, is left out.
    for (int i = 0; i < refs.size() && x < limit; ++i) {
        const double height = tokenMetrics.height() + 2;
        out.append({QRectF(x, cell.top() + (cell.height() - height) / 2, widths[i], height), refs[i]});
        x += widths[i] + kTokenSpacing;
    }
    return out;
}

void GitGraphDelegate::paintDescription(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const QRect cell = option.rect;
    painter->setClipRect(cell);
    const QRectF inner = QRectF(cell).adjusted(kPadding, 0, -kPadding, 0);
    const QString subject = index.data().toString();
    painter->setFont(option.font);
    // Tokens are placed before the subject is drawn because the subject gets only the room left of
    // the first one, less a gap of 6 and never below zero.
    const auto tokens = refTokenRects(cell, index, option.font);
    double subjectWidth = inner.width();
    if (!tokens.isEmpty())
        subjectWidth = std::max(0.0, tokens.first().first.left() - inner.left() - 6);
    const QString shown = option.fontMetrics.elidedText(subject, Qt::ElideRight, int(subjectWidth));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRectF(inner.left(), inner.top(), subjectWidth, inner.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (tokens.isEmpty())
        return;
    const double clipRight = inner.right();
    // Replaces the cell clip, so a last token that is wider than its room is cut at the cell's
    // inner right edge and does not run into the next column.
    painter->setClipRect(QRectF(tokens.first().first.left(), cell.top(),
                                clipRight - tokens.first().first.left(), cell.height()));
    for (const auto& [rect, name] : tokens) {
        // Copied wins over hovered: a token just copied shows the green without the stronger hover
        // fill, even with the pointer still on it.
        const bool copied = m_copiedValue && *m_copiedValue == name;
        paintToken(painter, rect, refDisplay(name), copied ? kCopiedGreen : refColor(name),
                   !copied && m_hoveredToken == name);
    }
}

/*
 * Paints schedule rows, measures their height and supplies their tooltips; the texts come from
 * ScheduleRow and the row data from ScheduleListModel. Painting and measuring are separate passes
 * that must agree: both take their columns from partRect(), their symbol widths from
 * rowSymbolWidth() and their status lines from shownStatus() and layOutStatus(). A change to
 * spacing, fonts or widths in one has to be made in the other, or text is clipped or leaves a gap.
 * The space beside the text is left free for the widgets of ScheduleRowControls, which use
 * partRect() too.
 */
#include "ui/schedules/ScheduleRowDelegate.h"

#include "ui/schedules/ScheduleListModel.h"
#include "ui/schedules/ScheduleRow.h"

#include <ui/kit/MetaBadge.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

constexpr int padX = 12;
constexpr int padY = 8;
constexpr int switchW = 28;
constexpr int switchH = 16;
constexpr int buttonH = 22;

// The label's width in the button font plus 18 pixels for the button's frame and padding, so a
// longer label moves the buttons to its left and narrows the text column.
int buttonWidth(const QString& label)
{
    return QFontMetrics(ViewStyle::font(FontRole::callout)).horizontalAdvance(label) + 18;
}

// The room a symbol takes in front of its text: a square 2 pixels smaller than the line plus a gap
// of 4, so a line height of 14 gives 12 + 4 = 16. An empty or unknown symbol takes none, and the
// text starts at the column's edge.
int rowSymbolWidth(const QString& symbol, const QFontMetrics& fm)
{
    return !symbol.isEmpty() && SymbolIcon::has(symbol) ? fm.height() - 2 + 4 : 0;
}

void drawRowSymbol(QPainter* p, const QPoint& at, const QString& symbol, const QColor& colour,
                   const QFontMetrics& fm, qreal dpr)
{
    if (rowSymbolWidth(symbol, fm) == 0)
        return;
    const int size = fm.height() - 2;
    // One pixel down centres the square in the line, as it is 2 pixels lower than the line is
    // high.
    p->drawPixmap(QRect(at.x(), at.y() + 1, size, size), SymbolIcon::pixmap(symbol, colour, size, dpr));
}

void drawSymbolText(QPainter* p, const QRect& rect, const QString& symbol, TintRole tint, const QFont& font,
                    const QString& text, qreal dpr)
{
    const QColor colour = ViewStyle::tint(tint);
    const QFontMetrics fm(font);
    drawRowSymbol(p, rect.topLeft(), symbol, colour, fm, dpr);
    const int x = rect.left() + rowSymbolWidth(symbol, fm);
    const int width = rect.right() - x;
    p->setFont(font);
    p->setPen(colour);
    // simplified() folds line breaks into spaces, so the text stays on the one line given to it
    // and is elided at the end if too long.
    p->drawText(QRect(x, rect.top(), width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(text.simplified(), Qt::ElideRight, width));
}

// The status text laid out in lines `width` wide, its own line breaks kept. Returns the height the lines
// take.
int layOutStatus(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Each line as tall as its own glyphs: a line with Hangul in it takes a taller fallback font.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A very narrow list can give a width of zero or less; the line width is kept at 1 or
        // more.
        line.setLineWidth(std::max(1, width));
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // An empty text still takes one line of the font, and fractions are rounded up so the last
    // line is not clipped.
    return std::max(int(std::ceil(y)), QFontMetrics(layout.font()).height());
}

// QTextLayout breaks lines at the Unicode line separator and not at a newline, so the text's own
// breaks have to be converted before layout.
QString statusLayoutText(const QString& text)
{
    QString laidOut = text.trimmed();
    laidOut.replace(u'\n', QChar::LineSeparator);
    return laidOut;
}

// The status as the row shows it at `width`: whole when it takes at most `maxStatusLines` lines, else those
// lines with the last one ending in "…" (the whole text is the row's tool tip and accessible description).
struct ShownStatus {
    QString text;
    // Passed on by statusCut(), so the tooltip repeats the status only where the row hides part of
    // it.
    bool cut = false;
};

// Lays the text out until it ends or goes one line past the limit, remembering where the last
// allowed line starts. Were the limit 3 and the text five lines long, the loop would stop at the
// fourth; the first two lines would be kept as they are and everything from the third on squeezed
// into one elided line.
ShownStatus shownStatus(const QString& status, const QFont& font, int width)
{
    const QString text = statusLayoutText(status);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (++lines == ScheduleRowDelegate::maxStatusLines)
            lastStart = line.textStart();
        if (lines > ScheduleRowDelegate::maxStatusLines)
            break;
    }
    layout.endLayout();
    if (lines <= ScheduleRowDelegate::maxStatusLines)
        return {text, false};
    QString rest = text.mid(lastStart);
    // The remainder is measured and elided as a single line, so a break left in it would start a
    // further line.
    rest.replace(QChar::LineSeparator, u' ');
    // A little short of the width, so the laid-out last line cannot wrap where the measured one fits.
    const QString last = QFontMetrics(font).elidedText(rest, Qt::ElideRight, std::max(1, width - 2));
    return {text.left(lastStart) + last, true};
}

} // namespace

ScheduleRowDelegate::ScheduleRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Gives null for an index of another model type or out of range. Callers must check: paint() then
// draws nothing and sizeHint() falls back to the plain row height.
const ScheduleRowState* ScheduleRowDelegate::rowOf(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ScheduleListModel*>(index.model());
    return model ? model->rowAt(index.row()) : nullptr;
}

// Places the buttons from the right edge inwards. For a row 600 wide at x 0, right() is 599 and
// the menu starts at 565; an edit button 40 wide then starts at 519, and a run button 60 wide at
// 453. Since `r` may have any origin, the same code serves the painted row, the overlaid controls
// and the width measurements.
QRect ScheduleRowDelegate::partRect(const QRect& r, Part part) const
{
    const int top = r.top() + padY;
    const int menuLeft = r.right() - padX - 22;
    const int editLeft = menuLeft - 6 - buttonWidth(ScheduleRowDelegate::editLabel);
    const int runLeft = editLeft - 6 - buttonWidth(ScheduleRowDelegate::runNowLabel);
    switch (part) {
    case Part::toggle:
        return {r.left() + padX, top + 2, switchW, switchH};
    case Part::runNow:
        return {runLeft, top, buttonWidth(ScheduleRowDelegate::runNowLabel), buttonH};
    case Part::edit:
        return {editLeft, top, buttonWidth(ScheduleRowDelegate::editLabel), buttonH};
    case Part::menu:
        return {menuLeft, top, 22, buttonH};
    case Part::none:
        break;
    }
    return {};
}

// Works down the row with `y`: title and badges, then rule and next run, then the status. The
// steps between them are the ones rowHeightFor() adds up.
void ScheduleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const ScheduleRowState* row = rowOf(index);
    if (!row)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (option.state & QStyle::State_Selected)
        p->fillRect(r, ViewStyle::tint(TintRole::accent, 0.12));
    p->setPen(ViewStyle::tint(TintRole::tertiary, 0.4));
    p->drawLine(r.left() + padX, r.bottom(), r.right() - padX, r.bottom());

    // The switch and the buttons are widgets of their own (ScheduleRowControls) laid over the row.
    const QRect sw = partRect(r, Part::toggle);

    // Text column.
    const int textLeft = sw.right() + 10;
    const int textRight = partRect(r, Part::runNow).left() - 8;
    int y = r.top() + padY;

    QFont titleFont = ViewStyle::font(FontRole::body);
    titleFont.setWeight(QFont::Medium);
    const QFontMetrics titleFm(titleFont);
    // Badges are measured before the title, because the title gets what they leave over.
    int badgesWidth = 0;
    const QList<ScheduleRow::Badge> badges = ScheduleRow::badges(*row);
    for (const auto& badge : badges)
        badgesWidth += MetaBadge::size(badge.text).width() + 6;
    // The title's exact advance, rounded up: a rounded-down one would cut a title that fits ("nigh…").
    const QString title = ScheduleRow::title(row->entry);
    const int titleAdvance = int(std::ceil(QFontMetricsF(titleFont).horizontalAdvance(title)));
    // The title keeps at least 40 pixels. With an advance of 200 in a column of 300, badges of 120
    // leave it 180 and it is elided; badges of 280 would leave 20, so it gets 40 and the badges
    // that no longer fit are dropped.
    const int titleWidth = std::max(40, std::min(titleAdvance, textRight - textLeft - badgesWidth));
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(QRect(textLeft, y, titleWidth, titleFm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                titleAdvance <= titleWidth ? title : titleFm.elidedText(title, Qt::ElideRight, titleWidth));
    int x = textLeft + titleWidth + 6;
    for (const auto& badge : badges) {
        const QSize box = MetaBadge::size(badge.text);
        // Stops at the first badge that does not fit instead of trying narrower ones after it, so
        // the badges shown are an unbroken run from the start of the list.
        if (x + box.width() > textRight)
            break;
        x += MetaBadge::paint(*p, {x, y + (titleFm.height() - box.height()) / 2}, badge.text,
                              ViewStyle::tint(badge.tint), false) +
             6;
    }
    y += titleFm.height() + 4;

    const QFont caption = ViewStyle::font(FontRole::caption);
    const QString timing =
        ScheduleRow::ruleText(row->entry) + u"  ·  "_s + ScheduleRow::nextText(row->entry, now());
    drawSymbolText(p, QRect(textLeft, y, textRight - textLeft, QFontMetrics(caption).height()), u"clock"_s,
                   TintRole::secondary, caption, timing, dpr);
    y += QFontMetrics(caption).height() + 4;

    const ScheduleRow::StatusLine status = ScheduleRow::statusLine(*row, now());
    const QFont small = ViewStyle::font(FontRole::caption2);
    const QFontMetrics smallFm(small);
    const QColor colour = ViewStyle::tint(status.tint);
    drawRowSymbol(p, QPoint(textLeft, y), status.symbol, colour, smallFm, dpr);
    const int statusLeft = textLeft + rowSymbolWidth(status.symbol, smallFm);
    // The text is shortened first and then laid out at the same width, which is the order and
    // width rowHeightFor() measures with.
    QTextLayout layout(shownStatus(status.text, small, textRight - statusLeft).text, small);
    layOutStatus(layout, textRight - statusLeft);
    p->setPen(colour);
    layout.draw(p, QPointF(statusLeft, y));
    p->restore();
}

// Repeats the column arithmetic of paint() on a row at the origin, as only the horizontal
// positions count. The answer holds for the given width alone.
bool ScheduleRowDelegate::statusCut(const ScheduleRowState& row, int width) const
{
    const QRect r(0, 0, width, rowHeight);
    const int textLeft = partRect(r, Part::toggle).right() + 10;
    const int textRight = partRect(r, Part::runNow).left() - 8;
    const ScheduleRow::StatusLine status = ScheduleRow::statusLine(row, now());
    const QFont small = ViewStyle::font(FontRole::caption2);
    return shownStatus(status.text, small,
                       textRight - textLeft - rowSymbolWidth(status.symbol, QFontMetrics(small)))
        .cut;
}

// Adds up the same parts as paint(), with a floor of rowHeight. The status text is fetched anew at
// each call since it can change with the clock, and only the layout result is remembered.
int ScheduleRowDelegate::rowHeightFor(const ScheduleRowState& row, int width) const
{
    const ScheduleRow::StatusLine status = ScheduleRow::statusLine(row, now());
    // A row's height follows its status text alone: the list lays every row out again after any change,
    // and a text laid out once at a width is not laid out again.
    const QString key = QString::number(width) + QChar(0) + status.symbol + QChar(0) + status.text;
    // The key joins width, symbol and text with null characters, so the parts cannot run into each
    // other. The width belongs in it because the same text wraps differently in a wider list.
    if (const auto known = m_heights.constFind(key); known != m_heights.cend())
        return *known;
    // Texts with changing times keep adding keys, so the whole store is emptied at 4096 entries;
    // the cost is laying out the current rows once more.
    if (m_heights.size() >= 4096)
        m_heights.clear();
    const QRect r(0, 0, width, rowHeight);
    const int textLeft = partRect(r, Part::toggle).right() + 10;
    const int textRight = partRect(r, Part::runNow).left() - 8;
    QFont titleFont = ViewStyle::font(FontRole::body);
    titleFont.setWeight(QFont::Medium);
    const QFont small = ViewStyle::font(FontRole::caption2);
    const int statusWidth = textRight - textLeft - rowSymbolWidth(status.symbol, QFontMetrics(small));
    QTextLayout layout(shownStatus(status.text, small, statusWidth).text, small);
    const int statusHeight = layOutStatus(layout, statusWidth);
    // With a title line of 16, a caption line of 13 and two status lines of 12 this gives 8 + 16 +
    // 4 + 13 + 4 + 24 + 8 = 77.
    const int height = padY + QFontMetrics(titleFont).height() + 4 +
                       QFontMetrics(ViewStyle::font(FontRole::caption)).height() + 4 + statusHeight + padY;
    return *m_heights.insert(key, std::max(rowHeight, height));
}

QSize ScheduleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Rows are as wide as the list's viewport; their height follows the status text at that width.
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    // A list without a width yet is measured as if 600 wide, which avoids wrapping the status at
    // one pixel.
    if (width <= 0)
        width = 600;
    const ScheduleRowState* row = rowOf(index);
    return {width, row ? rowHeightFor(*row, width) : rowHeight};
}

void ScheduleRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    // The widget gets the full row and not the text area the base class would pick:
    // ScheduleRowControls applies partRect() to its own rectangle, so a smaller one would shift
    // its buttons off the room left for them.
    editor->setGeometry(option.rect);
}

// Answers tooltips for the status part of the row, taken as everything more than 50 pixels below
// its top: in a row starting at 200, a pointer at 260 gets a tip and one at 240 does not. The
// status line's help text goes first, and the full status is the fallback when the row shows it
// cut.
bool ScheduleRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const ScheduleRowState* row = rowOf(index);
    if (!row || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    if (event->pos().y() > option.rect.top() + 50) {
        const ScheduleRow::StatusLine status = ScheduleRow::statusLine(*row, now());
        tip = status.help;
        // The whole text, its line breaks kept, wrapped to the tip's width rather than a line per break.
        if (tip.isEmpty() && statusCut(*row, option.rect.width()))
            tip = u"<p style='white-space:pre-wrap'>"_s + status.text.toHtmlEscaped() + u"</p>"_s;
    }
    if (tip.isEmpty()) {
        // Clears a tip left from a place that had one. Returning true marks the event as handled.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

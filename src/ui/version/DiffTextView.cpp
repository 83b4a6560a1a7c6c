/*
 * Shows the rows of a DiffLinesModel as one read-only text document, so a selection can run across
 * rows. rebuild() writes one text block per row, and paintEvent() takes the block number as the
 * model row when it looks up backgrounds, numbers and signs. The two must agree, so rebuild() has
 * to run after the model's content changes. Numbers, signs and scissors are only painted and are
 * not part of the selectable text.
 */
#include "DiffTextView.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/version/DiffLinesModel.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using LineKind = GitDiff::Line::Kind;
using RowKind = DiffLinesModel::RowKind;

namespace {

const QColor kAdded(52, 199, 89);
const QColor kRemoved(255, 59, 48);
const QColor kBlue(0, 122, 255);
constexpr int kSign = 14;

QColor tertiary(const QPalette& palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(0.35f);
    return color;
}

// Characters the text system would take as a block or frame break stay on their row.
QString oneBlock(QString text)
{
    // A final carriage return, as CRLF line endings leave behind, is dropped instead of turning
    // into a trailing space. "a\rb\r" becomes "a b".
    if (text.endsWith(u'\r'))
        text.chop(1);
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c.unicode() == 0xfdd0 ||
            c.unicode() == 0xfdd1)
            c = u' ';
    return text;
}

// Font, colour and margins of one row; vertical serves as both the top and the bottom margin.
struct RowLook {
    QFont font;
    QColor color;
    double left;
    double right;
    double vertical;
};

} // namespace

DiffTextView::DiffTextView(const DiffLinesModel& model, QWidget* parent) : QTextEdit(parent), m_model(model)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // paintEvent() counts its columns from the viewport's left edge. A document margin would shift
    // the text away from them.
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    setAccessibleName(u"변경 내용"_s);
}

// Replaces the whole document from the model and scrolls to the top. Fonts and text colours are
// stored in the blocks, so a changed palette or style reaches the text only through another call.
void DiffTextView::rebuild()
{
    QTextDocument* doc = document();
    doc->clear();
    const QFont code = ViewStyle::font(ViewStyle::FontRole::codeMono);
    doc->setDefaultFont(code);
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A tab stop every 8 spaces of the code font.
    option.setTabStopDistance(8 * QFontMetricsF(code).horizontalAdvance(u' '));
    doc->setDefaultTextOption(option);
    const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
    const double gutter = m_model.gutter();

    QTextCursor cursor(doc);
    // Grouping the insertions into one edit spares the document a layout update after each row.
    cursor.beginEditBlock();
    const int rows = m_model.rowCount();
    for (int row = 0; row < rows; ++row) {
        // The default look is that of a notice or end marker; the switch adjusts it or replaces it
        // for diff lines.
        RowLook look{caption, orange, 10, 10, 4};
        switch (m_model.rowKind(row)) {
        case RowKind::notice:
            look.left = 10 + 18; // the scissors sit in the margin
            break;
        case RowKind::endMarker:
            look.vertical = 6;
            break;
        case RowKind::line:
            switch (m_model.line(row).kind) {
            case LineKind::meta:
            case LineKind::noNewline:
                look = {ViewStyle::font(ViewStyle::FontRole::caption2MonoDigits), tertiary(palette()), 10, 10,
                        1};
                break;
            case LineKind::hunk:
                look = {ViewStyle::font(ViewStyle::FontRole::captionMono), secondary, 10, 10, 3};
                break;
            default:
                // The left margin keeps the two number columns and the sign column free for
                // paintEvent(): with a gutter of 29 it is 2 * 29 + 14 = 72.
                look = {code, palette().color(QPalette::Text), 2 * gutter + kSign, 8, 1};
                break;
            }
            break;
        }
        QTextBlockFormat block;
        block.setLeftMargin(look.left);
        block.setRightMargin(look.right);
        block.setTopMargin(look.vertical);
        block.setBottomMargin(look.vertical);
        QTextCharFormat chars;
        chars.setFont(look.font);
        chars.setForeground(look.color);
        // A cleared document still has one empty block, which row 0 takes over. Inserting a block
        // here too would leave an empty one in front and put each block number one ahead of its
        // row.
        if (row == 0) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(chars);
        } else {
            cursor.insertBlock(block, chars);
        }
        // oneBlock() keeps line breaks out of the text; one that got through would start an extra
        // block and shift the rows after it.
        cursor.insertText(oneBlock(m_model.index(row).data().toString()), chars);
    }
    cursor.endEditBlock();
    verticalScrollBar()->setValue(0);
}

QString DiffTextView::rowText(int row) const
{
    // Relies on block number and row being equal. A row without a block gives an empty string,
    // since the block found is then invalid.
    return document()->findBlockByNumber(row).text();
}

void DiffTextView::paintEvent(QPaintEvent* event)
{
    {
        // The enclosing scope ends this painter before QTextEdit::paintEvent() opens its own on
        // the same viewport, as a widget takes one painter at a time.
        QPainter painter(viewport());
        const QPointF offset(0, -verticalScrollBar()->value());
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        // Brings the exposed area into document coordinates. At scroll position 500, viewport y
        // 100 becomes 600.
        const QRectF visible = QRectF(event->rect()).translated(-offset);
        const QFont code = ViewStyle::font(ViewStyle::FontRole::codeMono);
        const double lineHeight = QFontMetricsF(code).height();
        const int gutter = m_model.gutter();
        const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
        const int rows = m_model.rowCount();
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const int row = block.blockNumber();
            // An empty model still has the document's one empty block, and row 0 must not be
            // looked up then.
            if (row >= rows)
                break;
            QRectF box = layout->blockBoundingRect(block);
            // Blocks run from top to bottom, so those above the exposed area are skipped and the
            // first one below it ends the loop.
            if (box.bottom() < visible.top())
                continue;
            if (box.top() > visible.bottom())
                break;
            // Backgrounds span the whole row, margins included.
            box = QRectF(0, box.top(), viewport()->width(), box.height()).translated(offset);
            if (m_model.rowKind(row) == RowKind::notice) {
                painter.drawPixmap(QPointF(10, box.top() + 5),
                                   SymbolIcon::pixmap(u"scissors"_s, orange, 14, devicePixelRatioF()));
                continue;
            }
            if (m_model.rowKind(row) != RowKind::line)
                continue;
            const GitDiff::Line& line = m_model.line(row);
            if (line.kind == LineKind::hunk) {
                QColor background = kBlue;
                background.setAlphaF(0.08f);
                painter.fillRect(box, background);
                continue;
            }
            // Meta and missing-newline lines have no background, numbers or sign; their text alone
            // is drawn by the base class.
            if (line.kind != LineKind::context && line.kind != LineKind::added &&
                line.kind != LineKind::removed)
                continue;
            if (line.kind != LineKind::context) {
                QColor background = line.kind == LineKind::added ? kAdded : kRemoved;
                background.setAlphaF(0.12f);
                painter.fillRect(box, background);
            }
            painter.setFont(code);
            painter.setPen(tertiary(palette()));
            // The 1 equals the vertical margin that rebuild() gives code rows, so numbers and
            // signs line up with the first line of the text.
            const double top = box.top() + 1;
            auto number = [&](const std::optional<int>& n, double left) {
                if (n)
                    painter.drawText(QRectF(left, top, gutter - 4, lineHeight), Qt::AlignRight | Qt::AlignTop,
                                     QString::number(*n));
            };
            number(line.oldNumber, 0);
            number(line.newNumber, gutter);
            const QRectF sign(2 * gutter, top, kSign, lineHeight);
            if (line.kind == LineKind::added) {
                painter.setPen(kAdded);
                painter.drawText(sign, Qt::AlignCenter, u"+"_s);
            } else if (line.kind == LineKind::removed) {
                painter.setPen(kRemoved);
                painter.drawText(sign, Qt::AlignCenter, u"\u2212"_s);
            }
        }
    }
    // The text comes last so that it lies on top of the row backgrounds.
    QTextEdit::paintEvent(event);
}

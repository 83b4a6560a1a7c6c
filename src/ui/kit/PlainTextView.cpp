#include "PlainTextView.h"

#include <markdown/EmojiPictures.h>

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

PlainTextView::PlainTextView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// Characters whose presence makes the bidirectional ordering of a line depend on text before the line:
// right-to-left letters and digits, and explicit embeddings and isolates.
bool ordersAcrossLines(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    });
}

} // namespace

void PlainTextView::noteLastParagraph(QStringView added, bool fresh)
{
    const qsizetype lineEnd = added.lastIndexOf(u'\n');
    if (fresh || lineEnd >= 0)
        m_lastParagraphCuttable = true;
    if (m_lastParagraphCuttable && ordersAcrossLines(added.mid(lineEnd + 1)))
        m_lastParagraphCuttable = false;
}

void PlainTextView::setText(const QString& text)
{
    if (text == m_text)
        return;
    // Qt drops a block's shaped glyphs once it is laid out and shapes its lines again at every paint, and the
    // colour emoji font then decodes each emoji's picture anew: a streamed reply full of emoji, painted again
    // at each piece, held the window. Kept, the glyphs of a block are shaped once per layout.
    const bool extends = !m_text.isEmpty() && text.startsWith(m_text);
    const auto keepGlyphs = qScopeGuard([this, from = extends ? document()->blockCount() - 1 : 0] {
        for (QTextBlock block = document()->findBlockByNumber(from); block.isValid(); block = block.next())
            block.layout()->setCacheEnabled(true);
    });
    if (extends) {
        noteLastParagraph(QStringView(text).mid(m_text.size()), false);
        QTextDocument* doc = document();
        const int blocks = doc->blockCount();
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        if (m_emojiAsPictures) {
            // One edit: the layout first sees the new text with its emoji already standing as pictures. A
            // picture stands for several characters, so no cut could be mapped back onto the text.
            end.beginEditBlock();
            end.insertText(text.mid(m_text.size()));
            EmojiPictures::replaceFrom(*doc, blocks - 1);
            end.endEditBlock();
            m_text = text;
            updateGeometry();
            return;
        }
        end.insertText(text.mid(m_text.size()));
        m_text = text;
        // A new paragraph takes the format of the one it breaks from, and a cut paragraph's last part holds
        // the direction of the whole paragraph; the new one finds its own.
        if (!m_cuts.isEmpty() && doc->blockCount() > blocks) {
            for (QTextBlock block = doc->findBlockByNumber(blocks); block.isValid(); block = block.next()) {
                QTextCursor cursor(block);
                cursor.setBlockFormat(m_paragraphFormat);
            }
        }
        cutGrowingParagraph();
    } else {
        m_cuts.clear();
        setWhole(text);
        m_text = text;
        noteLastParagraph(text, true);
    }
    updateGeometry();
}

QTextBlockFormat PlainTextView::paragraphBase() const
{
    QTextBlockFormat format;
    if (m_lineGap > 0)
        format.setLineHeight(m_lineGap, QTextBlockFormat::LineDistanceHeight);
    return format;
}

void PlainTextView::setWhole(const QString& text)
{
    if (!m_emojiAsPictures && m_lineGap <= 0) {
        setPlainText(text);
        return;
    }
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    // One edit: the layout first sees the text as it is shown, its lines spaced and its emoji already
    // standing as pictures.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text, QTextCharFormat());
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(paragraphBase());
    if (m_emojiAsPictures)
        EmojiPictures::replaceFrom(*doc, 0);
    cursor.endEditBlock();
}

void PlainTextView::setLineGap(qreal gap)
{
    if (qFuzzyCompare(gap + 1, m_lineGap + 1))
        return;
    m_lineGap = gap;
    m_paragraphFormat = paragraphBase();
    // Paragraphs that come later take the format of the last one.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(paragraphBase());
    updateGeometry();
}

void PlainTextView::cutGrowingParagraph()
{
    QTextDocument* doc = document();
    const qreal width = doc->textWidth();
    QTextBlock last = doc->lastBlock();
    if (width <= 0 || last.length() < kCutLength || !m_lastParagraphCuttable)
        return;
    // Copying maps the document back onto the text one character for one; a text the document holds
    // otherwise (a CR LF pair is one break there) is not cut.
    if (doc->characterCount() - 1 != m_text.size() + m_cuts.size())
        return;
    dropCutsUnlessAt(width);
    // The lines before the last one break where they do whatever is added after them, so they can stand
    // as a paragraph of their own; only the last line and what follows it are laid out again from now on.
    doc->documentLayout()->blockBoundingRect(last);
    const QTextLayout* layout = last.layout();
    // A left-to-right paragraph of left-to-right text orders each line by itself; any other may not.
    if (!layout || layout->lineCount() < 2 || last.textDirection() != Qt::LeftToRight)
        return;
    const int lineStart = layout->lineAt(layout->lineCount() - 1).textStart();
    if (lineStart <= 0)
        return;
    // The last part keeps the direction the whole paragraph takes from its start.
    if (last.blockFormat().layoutDirection() == Qt::LayoutDirectionAuto)
        m_paragraphFormat = last.blockFormat();
    QTextBlockFormat format = last.blockFormat();
    format.setLayoutDirection(last.textDirection());
    const int at = last.position() + lineStart;
    QTextCursor cursor(doc);
    cursor.setPosition(at);
    cursor.insertBlock(format);
    m_cuts.append(at - m_cuts.size());
    m_cutWidth = width;
}

void PlainTextView::dropCutsUnlessAt(qreal width)
{
    // Cut at another width the lines would break early: the text is laid out again as written.
    if (m_cuts.isEmpty() || qFuzzyCompare(width, m_cutWidth))
        return;
    m_cuts.clear();
    m_paragraphFormat = paragraphBase();
    QTextDocument* doc = document();
    const qreal shown = doc->textWidth();
    setWhole(m_text);
    doc->setTextWidth(shown);
}

qsizetype PlainTextView::textOffset(int documentPosition) const
{
    // Cut k's break sits at document position cut + k and stands for no character of the text.
    qsizetype before = 0;
    while (before < m_cuts.size() && m_cuts.at(before) + before < documentPosition)
        ++before;
    return std::min<qsizetype>(documentPosition - before, m_text.size());
}

QMimeData* PlainTextView::createMimeDataFromSelection() const
{
    if (m_emojiAsPictures) {
        // The emoji go as written, not as their pictures' stand-in characters.
        QTextDocument copy;
        QTextCursor(&copy).insertFragment(textCursor().selection());
        auto* data = new QMimeData;
        data->setText(EmojiPictures::writtenText(copy));
        return data;
    }
    if (m_cuts.isEmpty())
        return QTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    const qsizetype from = textOffset(cursor.selectionStart());
    const qsizetype to = textOffset(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(m_text.mid(from, to - from));
    return data;
}

void PlainTextView::setTextColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void PlainTextView::setMaxLines(int lines)
{
    m_maxLines = lines;
    updateGeometry();
}

int PlainTextView::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    QTextDocument* doc = document();
    const qreal shown = doc->textWidth();
    // Setting a width lays the whole text out again even when it is the same width, so only a new one is set.
    const bool other = !qFuzzyCompare(shown, qreal(width));
    if (other) {
        const_cast<PlainTextView*>(this)->dropCutsUnlessAt(width);
        doc->setTextWidth(width);
    }
    qreal height = doc->size().height();
    if (m_maxLines > 0) {
        // The height of the first lines of the first block, which is where a short note's lines sit.
        const qreal limit = m_maxLines * (QFontMetricsF(font()).lineSpacing() + m_lineGap);
        height = std::min(height, limit);
    }
    if (other && shown > 0)
        doc->setTextWidth(shown);
    return int(std::ceil(height));
}

QSize PlainTextView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize PlainTextView::minimumSizeHint() const
{
    return {0, 0};
}

void PlainTextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    dropCutsUnlessAt(document()->textWidth());
    // The text never scrolls inside itself: its owner gives it the height it needs.
    verticalScrollBar()->setValue(0);
}

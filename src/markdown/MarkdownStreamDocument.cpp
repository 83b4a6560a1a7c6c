#include "MarkdownStreamDocument.h"

#include "EmojiPictures.h"
#include "MarkdownAttributed.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

MarkdownStreamDocument::MarkdownStreamDocument(QTextDocument* document) : m_document(document)
{
    m_document->setUndoRedoEnabled(false);
}

void MarkdownStreamDocument::setText(const QString& text)
{
    if (text == m_text)
        return;
    if (m_text.isEmpty() || !text.startsWith(m_text))
        return replace(text);
    const MarkdownRendering tail =
        MarkdownAttributed::render(text.mid(m_committedLength), m_committedBlocks == 0);
    int unchanged = 0;
    while (unchanged < m_tail.size() && unchanged < tail.paragraphs.size() &&
           m_tail.at(unchanged) == tail.paragraphs.at(unchanged))
        ++unchanged;
    m_text = text;
    write(tail, unchanged);
}

void MarkdownStreamDocument::replace(const QString& text)
{
    m_text = text;
    m_committedLength = 0;
    m_committedBlocks = 0;
    m_committedParagraphs = 0;
    m_tail.clear();
    write(MarkdownAttributed::make(text), 0);
}

namespace {

// How many runs of `now` are already in the document when `before` is: all runs but the last equal, the
// last one grown at its end with the same format. -1 when `now` does not simply extend `before`.
qsizetype extendedRuns(const MarkdownRendering::Paragraph& before, const MarkdownRendering::Paragraph& now)
{
    const qsizetype n = before.runs.size();
    if (n == 0 || before.format != now.format || now.runs.size() < n)
        return -1;
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (before.runs.at(i) != now.runs.at(i))
            return -1;
    }
    const MarkdownRendering::Run& last = before.runs.at(n - 1);
    const MarkdownRendering::Run& grown = now.runs.at(n - 1);
    if (last.format != grown.format || !grown.text.startsWith(last.text))
        return -1;
    return n;
}

} // namespace

void MarkdownStreamDocument::write(const MarkdownRendering& rendering, int unchanged)
{
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    // The usual delta only lengthens the last paragraph: append to it, as typing would.
    const qsizetype grownRuns = unchanged + 1 == m_tail.size() && unchanged < rendering.paragraphs.size()
                                    ? extendedRuns(m_tail.at(unchanged), rendering.paragraphs.at(unchanged))
                                    : -1;
    if (grownRuns > 0) {
        const MarkdownRendering::Paragraph& now = rendering.paragraphs.at(unchanged);
        const MarkdownRendering::Run& last = m_tail.at(unchanged).runs.back();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(now.runs.at(grownRuns - 1).text.mid(last.text.size()), last.format);
        for (qsizetype i = grownRuns; i < now.runs.size(); ++i)
            cursor.insertText(now.runs.at(i).text, now.runs.at(i).format);
        MarkdownAttributed::append(*m_document, rendering.paragraphs.mid(unchanged + 1), false);
    } else {
        const int keep = m_committedParagraphs + unchanged;
        removeBlocksFrom(keep);
        MarkdownAttributed::append(*m_document, rendering.paragraphs.mid(unchanged), keep == 0);
    }
    // Qt drops a block's shaped glyphs once it is laid out and shapes its lines again on every paint. A
    // colour emoji font has no glyph cache of its own, so each emoji then decodes its picture anew at every
    // paint: a reply full of them would stall each showing of its screen. Kept, the glyphs are shaped once.
    EmojiPictures::replaceFrom(*m_document, m_committedParagraphs + unchanged);
    for (QTextBlock block = m_document->findBlockByNumber(m_committedParagraphs + unchanged); block.isValid();
         block = block.next())
        block.layout()->setCacheEnabled(true);
    cursor.endEditBlock();

    m_tail = rendering.paragraphs;
    m_committedLength += rendering.finishedLength;
    m_committedBlocks += rendering.finishedBlocks;
    m_committedParagraphs += rendering.finishedParagraphs;
    if (rendering.finishedParagraphs > 0)
        m_lastCommitted = m_tail.at(rendering.finishedParagraphs - 1);
    m_tail.remove(0, rendering.finishedParagraphs);
}

const MarkdownRendering::Paragraph* MarkdownStreamDocument::paragraphAt(int blockNumber) const
{
    if (blockNumber >= m_committedParagraphs && blockNumber - m_committedParagraphs < m_tail.size())
        return &m_tail.at(blockNumber - m_committedParagraphs);
    if (blockNumber == m_committedParagraphs - 1)
        return &m_lastCommitted;
    return nullptr;
}

void MarkdownStreamDocument::removeBlocksFrom(int blockNumber)
{
    QTextCursor cursor(m_document);
    if (blockNumber == 0) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        return;
    }
    const QTextBlock first = m_document->findBlockByNumber(blockNumber);
    if (!first.isValid())
        return;
    cursor.setPosition(first.position() - 1); // the break that opens the first removed block
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Qt gives an empty block that loses its break the format of the block removed after it.
    if (const MarkdownRendering::Paragraph* kept = paragraphAt(blockNumber - 1)) {
        cursor.setBlockFormat(kept->format);
        cursor.setBlockCharFormat(kept->runs.isEmpty() ? QTextCharFormat() : kept->runs.front().format);
    }
}

#pragma once
// Keeps a QTextDocument showing a markdown text that grows while a reply streams. Paragraphs whose source
// is settled are written once and never touched again; only the unsettled rest is rendered anew, and of
// that only the paragraphs that changed are rewritten, so the document's layout stays incremental too.

#include "MarkdownRendering.h"

#include <QList>
#include <QString>

class QTextDocument;

class MarkdownStreamDocument {
public:
    // The document is not owned; its undo history is switched off.
    explicit MarkdownStreamDocument(QTextDocument* document);

    void setText(const QString& text);
    const QString& text() const { return m_text; }

private:
    void replace(const QString& text);
    void removeBlocksFrom(int blockNumber);
    const MarkdownRendering::Paragraph* paragraphAt(int blockNumber) const;
    void write(const MarkdownRendering& rendering, int unchanged);

    QTextDocument* m_document;
    QString m_text;
    qsizetype m_committedLength = 0;
    int m_committedBlocks = 0; // a heading after them is not the reply's first block
    int m_committedParagraphs = 0;
    QList<MarkdownRendering::Paragraph> m_tail; // what stands in the document after the committed paragraphs
    MarkdownRendering::Paragraph m_lastCommitted;
};

#pragma once
// A rendered markdown text: paragraphs of formatted runs, ready to be written into a QTextDocument.

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

struct MarkdownRendering {
    struct Run {
        QString text; // never holds a paragraph or line break
        QTextCharFormat format;
        bool operator==(const Run&) const = default;
    };
    struct Paragraph {
        QTextBlockFormat format;
        QList<Run> runs;
        bool operator==(const Paragraph&) const = default;
    };

    QList<Paragraph> paragraphs;
    // The first `finishedParagraphs` paragraphs come from the first `finishedLength` characters of the source
    // (its first `finishedBlocks` blocks, some of which may show nothing) and stay as they are whatever text
    // is appended to it.
    qsizetype finishedLength = 0;
    int finishedBlocks = 0;
    int finishedParagraphs = 0;
    bool operator==(const MarkdownRendering&) const = default;
};

#pragma once
// The application's own line-based markdown block grammar (not CommonMark) and two text splitters.

#include "MarkdownBlock.h"

#include <QList>
#include <QString>

namespace MarkdownParser {

struct Stretch {
    bool isTable = false;
    QString text;
    bool operator==(const Stretch&) const = default;
};

struct Segment {
    QString text;
    bool struck = false;
    bool operator==(const Segment&) const = default;
};

// Blocks plus how much of the text is settled: appending text can never change the first `finishedBlocks`
// blocks, which come from the first `finishedLength` characters (a streamed reply re-reads only the rest).
struct StreamParse {
    QList<MarkdownBlock> blocks;
    qsizetype finishedLength = 0;
    int finishedBlocks = 0;
    bool operator==(const StreamParse&) const = default;
};

QList<MarkdownBlock> blocks(const QString& text);
StreamParse blocksForStream(const QString& text);
QList<Stretch> splitAroundTables(const QString& text);
QList<Segment> strikethroughSegments(const QString& span);

} // namespace MarkdownParser

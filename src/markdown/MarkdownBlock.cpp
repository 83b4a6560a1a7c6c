/*
 * Builds markdown blocks and compares them. Each factory starts from a default block and sets its
 * kind and the fields that kind uses, leaving the rest at their defaults; that lets one equality
 * compare every field whatever the kind. Equality recurses through the nested blocks of quotes.
 */
#include "MarkdownBlock.h"

#include <algorithm>

// A field added to the struct has to be added here too, or blocks differing only in it compare
// equal.
bool MarkdownBlock::operator==(const MarkdownBlock& other) const
{
    return kind == other.kind && level == other.level && text == other.text && items == other.items &&
           language == other.language && blocks == other.blocks && header == other.header &&
           rows == other.rows && sameAlignments(other);
}

bool MarkdownBlock::sameAlignments(const MarkdownBlock& other) const
{
    // Not QList's own comparison: with both lists empty it hands memcmp null pointers.
    return std::ranges::equal(alignments, other.alignments);
}

MarkdownBlock MarkdownBlock::heading(int level, const QString& title)
{
    MarkdownBlock b;
    b.kind = Kind::heading;
    b.level = level;
    b.text = title;
    return b;
}

MarkdownBlock MarkdownBlock::paragraph(const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::paragraph;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::list(const QList<MarkdownListItem>& items)
{
    MarkdownBlock b;
    b.kind = Kind::list;
    b.items = items;
    return b;
}

MarkdownBlock MarkdownBlock::code(const std::optional<QString>& language, const QString& code)
{
    MarkdownBlock b;
    b.kind = Kind::code;
    // No language and an empty one stay distinct, so such blocks compare unequal.
    b.language = language;
    b.text = code;
    return b;
}

MarkdownBlock MarkdownBlock::quote(const QList<MarkdownBlock>& blocks)
{
    MarkdownBlock b;
    b.kind = Kind::quote;
    b.blocks = blocks;
    return b;
}

MarkdownBlock MarkdownBlock::table(const QStringList& header, const QList<QStringList>& rows,
                                   const QList<Align>& alignments)
{
    MarkdownBlock b;
    b.kind = Kind::table;
    b.header = header;
    b.rows = rows;
    // May be empty: alignment() then answers leading for every column.
    b.alignments = alignments;
    return b;
}

MarkdownBlock MarkdownBlock::rule()
{
    MarkdownBlock b;
    b.kind = Kind::rule;
    return b;
}

#pragma once
// The chat's markdown renderer: a reply (or a stretch of it) becomes one rendering whose paragraphs carry
// fonts, colours, spacing and indents, so that a text view shows it as one selectable text.

#include "MarkdownBlock.h"
#include "MarkdownParser.h"
#include "MarkdownRendering.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class QTextDocument;

namespace MarkdownAttributed {

enum FontTrait { italic = 1, bold = 2 };

// The room added between the lines of a paragraph or a list item, in pixels: a reply's text still arriving
// as plain text keeps its lines where they will stand once it is shown as markdown.
inline constexpr qreal bodyLineGap = 4;

// Cached per whole text (`attrCache`, emptied at 300 entries). Never fails; empty text gives no paragraphs.
MarkdownRendering make(const QString& text);
// MarkdownParser::splitAroundTables, cached per whole text (`splitCache`, emptied at 300 entries).
QList<MarkdownParser::Stretch> segments(const QString& text);
// Uncached rendering of `text`; `isFirst` says whether its first block opens the whole reply.
MarkdownRendering render(const QString& text, bool isFirst);

// Appends paragraphs at the end of `document`; the first goes into the document's first block when
// `document` holds nothing yet.
void append(QTextDocument& document, const QList<MarkdownRendering::Paragraph>& paragraphs,
            bool intoFirstBlock);

// Inline markup removed, link targets dropped.
QString plain(const QString& text);
// "1.", "2." … per run of ordered items at one depth; empty for bullet and task items.
QStringList orderedLabels(const QList<MarkdownListItem>& items);
QFont headingFont(int level);
// `font` with the traits of `mask` added (`fontVariantCache`).
QFont variant(const QFont& font, int mask);

} // namespace MarkdownAttributed

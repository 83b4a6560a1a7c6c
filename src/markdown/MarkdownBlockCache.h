#pragma once
// Process-wide caches for the block views: parsed blocks per whole text and the inline rich text of each
// text span. Each holds at most 300 entries and is emptied entirely when full. Main thread only.

#include "MarkdownBlock.h"

#include <QList>
#include <QString>

namespace MarkdownBlockCache {

// MarkdownParser::blocks, answered from `blockCache` when the same text was parsed before.
QList<MarkdownBlock> blocks(const QString& text);

// The span's inline markdown as Qt rich text for a label: every character of the span is escaped, markup
// becomes <b>, <i>, <s>, <a href> and styled code spans, so nothing in the span is read as HTML.
QString inlineAttributed(const QString& span);

} // namespace MarkdownBlockCache

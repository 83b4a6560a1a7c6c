/*
 * Wraps text in a fence sized by one scan for its longest backtick run: "a``b" has a run of 2, so
 * each fence has 3.
 */
#include "CodeSpan.h"

#include <algorithm>

namespace CodeSpan {

QString of(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, u'`');
    const bool padded = text.startsWith(u'`') || text.endsWith(u'`');
    const QString inner = padded ? u' ' + text + u' ' : text;
    return fence + inner + fence;
}

} // namespace CodeSpan

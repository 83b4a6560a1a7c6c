/*
 * Finds the slash or at-sign token that ends at the caret and filters command names by a prefix,
 * ignoring case; no state is kept between calls.
 */
#include "ComposerAutocomplete.h"

#include <algorithm>

namespace ComposerAutocomplete {

namespace {
bool isBreak(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}
} // namespace

std::optional<Detection> detect(const QString& text, qsizetype caret)
{
    if (caret < 1 || caret > text.size())
        return std::nullopt;
    // Walks left from the caret to the nearest marker, which must open the text or follow a break.
    // In "see @src" with the caret at 8, p stops at 4, giving the query "src" and a range of
    // length 4.
    for (qsizetype p = caret - 1; p >= 0; --p) {
        const QChar c = text.at(p);
        if (isBreak(c))
            return std::nullopt;
        if (c != u'/' && c != u'@')
            continue;
        if (p > 0 && !isBreak(text.at(p - 1)))
            return std::nullopt;
        return Detection{.trigger = c == u'/' ? Trigger::slash : Trigger::at,
                         .query = text.mid(p + 1, caret - p - 1),
                         .tokenRange = {.location = p, .length = caret - p}};
    }
    return std::nullopt;
}

QStringList filterSlash(const QString& query, const QStringList& commands)
{
    const QString q = query.toLower();
    QStringList kept;
    for (const QString& name : commands)
        if (q.isEmpty() || name.toLower().startsWith(q))
            kept.append(name);
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace ComposerAutocomplete

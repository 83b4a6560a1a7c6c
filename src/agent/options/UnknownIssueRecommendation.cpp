/*
 * Decides whether a cell may be shown: "turbo" is kept, while "turbo-2" or an empty cell gives no
 * value.
 */
#include "UnknownIssueRecommendation.h"

UnknownIssueRecommendation UnknownIssueRecommendation::forCell(const QString& cell)
{
    if (cell.isEmpty() || cell.size() > 32)
        return {};
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return {};
    }
    return {cell};
}

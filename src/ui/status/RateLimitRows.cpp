#include "RateLimitRows.h"

using namespace Qt::StringLiterals;

std::optional<RateLimitRows> RateLimitRows::make(const RateLimitStatus& status, const QDateTime& now,
                                                 bool expanded)
{
    QList<RateLimitStatus::Window> windows = status.displayWindows(now);
    if (windows.isEmpty())
        return std::nullopt;
    qsizetype leadIndex = 0;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows[i].keyRaw == u"five_hour"_s) {
            leadIndex = i;
            break;
        }
    }
    RateLimitRows rows;
    rows.now = now;
    rows.lead = windows.takeAt(leadIndex);
    rows.hasMoreToShow = !windows.isEmpty();
    const QList<RateLimitStatus::Window> extra = expanded ? windows : QList<RateLimitStatus::Window>();
    if (extra.isEmpty()) {
        rows.trailing = *rows.lead;
        return rows;
    }
    rows.leading = QList<RateLimitStatus::Window>{*rows.lead} + extra.first(extra.size() - 1);
    rows.trailing = extra.last();
    return rows;
}

/*
 * Cuts a time down to its UTC hour, so 14:37:20 gives 14:00:00; an invalid time comes back
 * unchanged.
 */
#include "UsageRetention.h"

#include <QTimeZone>

namespace UsageRetention {

QDateTime cutoff(const QDateTime& now)
{
    if (!now.isValid())
        return now;
    const QDateTime utc = now.toUTC();
    const QDateTime start(utc.date(), QTime(utc.time().hour(), 0), Qt::UTC);
    return start.isValid() ? start : now;
}

} // namespace UsageRetention

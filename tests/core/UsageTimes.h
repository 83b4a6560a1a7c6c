#pragma once
// The usage tests' clock: times of day in March 2026, UTC.

#include <QDateTime>
#include <QTimeZone>

inline QDateTime utc(int h, int m, int s = 0, int day = 1)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s), Qt::UTC);
}

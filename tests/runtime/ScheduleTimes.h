#pragma once
// The schedule tests' moments, in UTC.

#include <QDateTime>
#include <QTimeZone>

inline QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

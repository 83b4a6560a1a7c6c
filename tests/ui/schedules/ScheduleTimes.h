#pragma once
// The schedule views' moments, in UTC.

#include <QDateTime>
#include <QTimeZone>

inline QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

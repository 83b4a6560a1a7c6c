/*
 * Turns token counts and milliseconds into short Korean text, with a dash for negative values.
 */
#include "BackgroundWorkFormat.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace BackgroundWorkFormat {

QString tokens(qint64 n)
{
    if (n < 0)
        return u"\u2014"_s;
    if (n < 10000)
        return QString::number(n);
    // 12,345 gives 1.2345 and so "1.2만"; 123,456 gives 12.3456 and is rounded to "12만".
    const double tenThousands = double(n) / 10000.0;
    if (tenThousands < 10)
        return QString::asprintf("%.1f", tenThousands) + u"만"_s;
    return QString::number(std::llround(tenThousands)) + u"만"_s;
}

QString duration(qint64 ms)
{
    if (ms < 0)
        return u"\u2014"_s;
    if (ms < 1000)
        return QString::number(ms) + u"ms"_s;
    const double seconds = double(ms) / 1000.0;
    if (seconds < 60)
        return QString::asprintf("%.1f", seconds) + u"초"_s;
    // Rounded to whole seconds before splitting, so the seconds part stays below 60: 119,600 ms
    // becomes 120 s, "2분 0초".
    const qint64 total = std::llround(seconds);
    const qint64 minutes = total / 60;
    if (total >= 3600)
        return QString::number(minutes / 60) + u"시간 "_s + QString::number(minutes % 60) + u"분"_s;
    return QString::number(minutes) + u"분 "_s + QString::number(total - 60 * minutes) + u"초"_s;
}

} // namespace BackgroundWorkFormat

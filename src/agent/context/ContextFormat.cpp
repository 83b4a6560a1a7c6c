/*
 * Shortens a token count for display, with a dash standing for a negative count.
 */
#include "ContextFormat.h"

#include <cmath>

namespace ContextFormat {

QString tokens(qint64 count)
{
    if (count < 0)
        return QStringLiteral("\u2014");
    if (count < 1000)
        return QString::number(count);
    if (count < 1000000) {
        const double k = static_cast<double>(count) / 1000.0;
        // One decimal below 100k unless it is a whole thousand: 12345 gives "12.3k", 12000 "12k"
        // and 128400 "128k".
        if (k < 100 && k != std::trunc(k))
            return QString::asprintf("%.1fk", k);
        return QString::number(static_cast<qint64>(std::round(k))) + QLatin1Char('k');
    }
    const double m = static_cast<double>(count) / 1000000.0;
    if (m != std::trunc(m))
        return QString::asprintf("%.1fM", m);
    return QString::number(static_cast<qint64>(m)) + QLatin1Char('M');
}

} // namespace ContextFormat

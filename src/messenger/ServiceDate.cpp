#include "messenger/ServiceDate.h"

#include <QLocale>
#include <QTimeZone>

namespace ServiceDate {

std::optional<QDateTime> parse(const QByteArray& header)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT": the English names whatever the user's locale.
    const QString text = QString::fromLatin1(header.trimmed());
    if (!text.endsWith(QLatin1String(" GMT")))
        return std::nullopt;
    const QString stamp = text.chopped(4);
    const qsizetype space = stamp.lastIndexOf(u' ');
    if (space < 0)
        return std::nullopt;
    // Read as date and time apart: a whole reading would pass through the local zone and its gaps.
    const QDate date = QLocale::c().toDate(stamp.left(space), QStringLiteral("ddd, dd MMM yyyy"));
    const QTime time = QLocale::c().toTime(stamp.mid(space + 1), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace ServiceDate

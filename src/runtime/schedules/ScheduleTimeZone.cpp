#include "runtime/schedules/ScheduleTimeZone.h"

#include <QLocale>
#include <QRegularExpression>

namespace ScheduleTimeZone {

QTimeZone resolve(const std::optional<QString>& timeZoneID)
{
    // The identifier comes from a file and becomes a path below the zone database: only the characters
    // of real identifiers, and no "." or ".." parts.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*")));
    if (timeZoneID && shape.match(*timeZoneID).hasMatch()) {
        const QTimeZone zone(timeZoneID->toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

QString stamp(const QDateTime& date, const QTimeZone& zone)
{
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QDateTime local = date.toTimeZone(zone);
    // The morning/afternoon marker is the locale's own text ("오전", "오후").
    const QString marker = local.time().hour() < 12 ? korean.amText() : korean.pmText();
    const int hour12 = local.time().hour() % 12 == 0 ? 12 : local.time().hour() % 12;
    return QStringLiteral("%1/%2 %3 %4:%5")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(marker)
        .arg(hour12)
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace ScheduleTimeZone

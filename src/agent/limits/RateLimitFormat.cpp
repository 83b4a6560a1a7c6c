/*
 * Builds the Korean texts from a status, the current time and a time zone. The tooltip and the
 * reset lines both take their windows from displayWindows(), show a fixed notice for a window that
 * has reset, and use reset() for the others. Times less than a day away are given as a span, and
 * longer ones as a calendar date in the given zone.
 */
#include "RateLimitFormat.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kDay = 86400;

// Signed: negative when `to` is the earlier time, which the callers rely on to spot times already
// past.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// "month/day hh:mm" in the given zone; none for a time the calendar cannot place.
std::optional<QString> calendarText(const QDateTime& at, const QTimeZone& timeZone)
{
    if (!at.isValid() || !timeZone.isValid())
        return std::nullopt;
    const QDateTime local = at.toTimeZone(timeZone);
    if (!local.isValid())
        return std::nullopt;
    return QString::asprintf("%d/%d %02d:%02d", local.date().month(), local.date().day(), local.time().hour(),
                             local.time().minute());
}

QString resetNotice(const RateLimitStatus::Window& window)
{
    return window.longLabel() + u" \u2014 창이 초기화됐습니다(한 턴 돌면 다시 잽니다)"_s;
}

} // namespace

namespace RateLimitFormat {

// Gives none without a reset time, or when a date a day or more ahead cannot be placed in the
// zone. Callers then leave the reset part out.
std::optional<QString> reset(const std::optional<QDateTime>& resetsAt, const QDateTime& now,
                             const QTimeZone& timeZone)
{
    if (!resetsAt)
        return std::nullopt;
    const double d = secondsBetween(now, *resetsAt);
    // Cut off, not rounded: 119 seconds give 1 minute.
    const qint64 m = qint64(d / 60);
    if (d <= 0)
        return u"초기화됨"_s;
    if (d < 60)
        return u"곧 초기화"_s;
    if (m <= 59)
        return QString::number(m) + u"분 뒤 초기화"_s;
    // Whole hours drop the minutes: 7200 s is 120 minutes and reads as 2 hours, while 5400 s is 90
    // minutes and falls to the next case as 1 hour 30 minutes.
    if (d < kDay && m % 60 == 0)
        return QString::number(m / 60) + u"시간 뒤 초기화"_s;
    if (d < kDay)
        return QString::number(m / 60) + u"시간 "_s + QString::number(m % 60) + u"분 뒤 초기화"_s;
    const std::optional<QString> date = calendarText(*resetsAt, timeZone);
    return date ? std::optional(*date + u" 초기화"_s) : std::nullopt;
}

QString since(const QDateTime& observedAt, const QDateTime& now, const QTimeZone& timeZone)
{
    const double d = secondsBetween(observedAt, now);
    const qint64 m = qint64(d / 60);
    // Also catches an observation later than `now`, where the difference is negative, for instance
    // after the clock was set back.
    if (d < 60)
        return u"방금"_s;
    if (m <= 59)
        return QString::number(m) + u"분 전"_s;
    if (d < kDay)
        return QString::number(m / 60) + u"시간 전"_s;
    return calendarText(observedAt, timeZone).value_or(u"오래 전"_s);
}

QString tooltip(const RateLimitStatus& status, const QDateTime& now, const QTimeZone& timeZone)
{
    QStringList lines;
    // Empty once every window has reset, so the tooltip then holds only the state lines and the
    // closing ones.
    for (const RateLimitStatus::Window& window : status.displayWindows(now)) {
        if (window.hasReset(now)) {
            lines.append(resetNotice(window));
            continue;
        }
        QString line = window.longLabel() + u' ' + window.percentText() + u" 사용"_s;
        if (const std::optional<QString> r = reset(window.resetsAt, now, timeZone))
            line += u" \u2014 "_s + *r;
        lines.append(line);
    }
    if (status.statusRaw != "allowed"_L1)
        lines.append(u"한도 상태: "_s + status.statusRaw);
    if (status.isUsingOverage.value_or(false))
        lines.append(u"추가 사용량으로 돌고 있습니다"_s);
    // A stated reason takes precedence; the raw overage status is shown only when there is none.
    if (status.overageDisabledReason)
        lines.append(u"추가 사용량 꺼짐: "_s + *status.overageDisabledReason);
    else if (status.overageStatusRaw && *status.overageStatusRaw != "allowed"_L1)
        lines.append(u"추가 사용량: "_s + *status.overageStatusRaw);
    lines.append(u"마지막 확인: "_s + since(status.observedAt, now, timeZone) +
                 u" \u00B7 그 뒤로 늘었을 수 있습니다"_s);
    lines.append(u"API 턴이 돌 때마다 갱신됩니다"_s);
    return lines.join(u'\n');
}

QStringList resetLines(const RateLimitStatus& status, const QDateTime& now, const QTimeZone& timeZone)
{
    QStringList lines;
    for (const RateLimitStatus::Window& window : status.displayWindows(now)) {
        // A window that has not reset and has no reset text adds no line, so the list can be
        // empty.
        if (window.hasReset(now))
            lines.append(resetNotice(window));
        else if (const std::optional<QString> r = reset(window.resetsAt, now, timeZone))
            lines.append(window.longLabel() + u" \u2014 "_s + *r);
    }
    return lines;
}

} // namespace RateLimitFormat

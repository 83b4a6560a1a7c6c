/*
 * Answers two questions about a rule: what to do at this moment, and when it is due next. decide
 * first sets aside a last fire that lies in the future, then hands over to one helper for hourly
 * rules, one for after-run rules and one shared by the three clock rules. Nothing is remembered
 * between calls, so the caller has to record fires and handled misses in the last-fire time, or
 * the same answer comes again.
 */
#include "runtime/schedules/ScheduleGate.h"

#include "runtime/schedules/ScheduleCalendar.h"

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

using namespace ScheduleGate;

constexpr qint64 kDaySeconds = 86'400;

// Counts from the last fire, or from creation before the first one. With 3 hours and a base of
// 09:00 it fires from 12:00 on. A base ahead of now fires at once instead of waiting for the clock
// to catch up.
Decision decideEveryHours(int hours, const std::optional<QDateTime>& lastFire, const QDateTime& createdAt,
                          const QDateTime& now)
{
    const QDateTime base = lastFire.value_or(createdAt);
    if (now < base || base.secsTo(now) >= qint64(hours) * 3600)
        return Fire{now};
    return Idle{};
}

Decision decideAfterRun(const ScheduleRule::AfterRun& rule, const EventInput& input, const QDateTime& now)
{
    // A rule without a source watches the entry's own runs, which makes it repeat itself.
    const QUuid watched = rule.source.value_or(input.entryID);
    const Signal* match = nullptr;
    // Signals come oldest first, so walking backwards finds the newest match, and its finish time
    // becomes the fire time. Several matches in one batch lead to a single run.
    for (auto it = input.finishSignals.crbegin(); it != input.finishSignals.crend() && !match; ++it)
        if (it->sourceID == watched && rule.outcomes.contains(it->outcome))
            match = &*it;
    if (!match)
        return Idle{};
    qsizetype recent = 0;
    // The distance is taken without its sign, so fires that lie ahead after the clock was set back
    // still use up the cap. A fire exactly 24 hours away no longer counts.
    for (const QDateTime& fire : input.recentFires)
        if (std::llabs(fire.msecsTo(now)) < kDaySeconds * 1000)
            ++recent;
    // With a cap of 8, seven recent fires allow another run and eight suppress it. This point is
    // reached only with a matching signal, so a full cap alone is never reported.
    if (recent < rule.maxRunsPerDay)
        return Fire{match->at};
    return Suppressed{u"최근 24시간에 "_s + QString::number(rule.maxRunsPerDay) +
                      u"회를 채워 연쇄를 멈췄습니다 — 다시 시작하려면 \"지금 실행\"을 누르세요"_s};
}

// Looks only at the latest occurrence before now, so after a long pause at most one time is run or
// reported, not each one that passed.
Decision decideClock(int hour, int minute, std::optional<int> weekday, bool weekdaysOnly,
                     const std::optional<QDateTime>& lastFire, bool firedAhead, const QDateTime& createdAt,
                     const QDateTime& appStartedAt, const QDateTime& now, const QTimeZone& zone)
{
    const std::optional<QDateTime> occurrence =
        ScheduleCalendar::latestBefore(now, hour, minute, weekday, zone);
    if (!occurrence)
        return Idle{};
    if (weekdaysOnly) {
        const int day = ScheduleCalendar::weekday(*occurrence, zone);
        // Days are numbered from 1 for Sunday, so 2 to 6 are Monday to Friday.
        if (day < 2 || day > 6)
            return Idle{};
    }
    // An entry created at 10:00 for 09:00 owes nothing for that morning.
    if (*occurrence < createdAt)
        return Idle{};
    // One fire on the occurrence's day, in the schedule's zone, settles that day. After a run at
    // 09:00, moving the rule to 15:00 does not start a second run the same day.
    if (lastFire && (*lastFire >= *occurrence || ScheduleCalendar::sameDay(*lastFire, *occurrence, zone)))
        return Idle{};
    // A time that came before the app started is missed however recent it is. Otherwise 09:00 can
    // still start at exactly 09:02:00 and is missed from the next millisecond.
    if (*occurrence < appStartedAt || occurrence->msecsTo(now) > graceSeconds * 1000)
        // With a last fire still ahead of the clock, the clock was set back: every time before now came
        // before that fire too, and was run or reported when it first came.
        return firedAhead ? Decision{Idle{}} : Decision{Missed{*occurrence}};
    return Fire{*occurrence};
}

} // namespace

namespace ScheduleGate {

Decision decide(const ScheduleRule& rule, const EventInput& input,
                const std::optional<QDateTime>& lastFiredAt, const QDateTime& createdAt,
                const QDateTime& appStartedAt, const QDateTime& now, const QTimeZone& timeZone)
{
    // A last fire in the future (the clock was set back) counts as none, so that the entry runs again at
    // its next time; but it never makes a time it already passed count as missed.
    const bool firedAhead = lastFiredAt && *lastFiredAt > now;
    const std::optional<QDateTime> lastFire = firedAhead ? std::nullopt : lastFiredAt;
    if (const auto* r = rule.as<ScheduleRule::EveryHours>())
        return decideEveryHours(r->hours, lastFire, createdAt, now);
    if (const auto* r = rule.as<ScheduleRule::AfterRun>())
        return decideAfterRun(*r, input, now);
    if (const auto* r = rule.as<ScheduleRule::Daily>())
        return decideClock(r->hour, r->minute, std::nullopt, false, lastFire, firedAhead, createdAt,
                           appStartedAt, now, timeZone);
    if (const auto* r = rule.as<ScheduleRule::Weekdays>())
        return decideClock(r->hour, r->minute, std::nullopt, true, lastFire, firedAhead, createdAt,
                           appStartedAt, now, timeZone);
    // Weekly is the one kind left here. A new kind needs its own branch above, since std::get
    // throws on any other alternative.
    const auto& r = std::get<ScheduleRule::Weekly>(rule.value());
    return decideClock(r.hour, r.minute, r.weekday, false, lastFire, firedAhead, createdAt, appStartedAt, now,
                       timeZone);
}

std::optional<QDateTime> nextOccurrence(const ScheduleRule& rule, const QDateTime& after,
                                        const std::optional<QDateTime>& lastFiredAt,
                                        const QDateTime& createdAt, const QTimeZone& timeZone)
{
    if (const auto* r = rule.as<ScheduleRule::Daily>())
        return ScheduleCalendar::firstAfter(after, r->hour, r->minute, std::nullopt, timeZone);
    if (const auto* r = rule.as<ScheduleRule::Weekly>())
        return ScheduleCalendar::firstAfter(after, r->hour, r->minute, r->weekday, timeZone);
    if (const auto* r = rule.as<ScheduleRule::Weekdays>()) {
        QDateTime from = after;
        // Steps past weekend hits one at a time. From Friday evening it meets Saturday and Sunday
        // before returning Monday; the bound of seven keeps the loop finite.
        for (int i = 0; i < 7; ++i) {
            const auto hit = ScheduleCalendar::firstAfter(from, r->hour, r->minute, std::nullopt, timeZone);
            if (!hit)
                return std::nullopt;
            const int day = ScheduleCalendar::weekday(*hit, timeZone);
            if (day >= 2 && day <= 6)
                return hit;
            from = *hit;
        }
        return std::nullopt;
    }
    if (const auto* r = rule.as<ScheduleRule::EveryHours>()) {
        const QDateTime candidate = lastFiredAt.value_or(createdAt).addSecs(qint64(r->hours) * 3600);
        // An overdue hourly rule is due right away, so the result is never earlier than `after`.
        return candidate < after ? after : candidate;
    }
    // An after-run rule waits for another finish, so it has no time to predict.
    return std::nullopt;
}

} // namespace ScheduleGate

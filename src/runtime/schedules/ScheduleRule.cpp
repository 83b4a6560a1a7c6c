/*
 * Turns a loosely stored rule into one of five checked kinds, and describes a checked rule in
 * words. fromSpec is the gate between the two: it gives a rule only when the fields its kind needs
 * are present and in range, so later code such as ScheduleGate can use the numbers without testing
 * them again. After-run rules take a longer path, through the stored form's own check.
 */
#include "runtime/schedules/ScheduleRule.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleText.h"

using namespace Qt::StringLiterals;

namespace {

// Both values must be present, so callers may dereference them once this returns true. The range
// is 00:00 to 23:59.
bool clockValid(const std::optional<int>& hour, const std::optional<int>& minute)
{
    return hour && minute && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59;
}

std::optional<ScheduleRule> afterRunRule(const ScheduleRuleSpec& stored)
{
    // This check has to come first: the cap and the outcome names are dereferenced below without
    // another test.
    if (stored.eventRuleIssue())
        return std::nullopt;
    ScheduleRule::AfterRun rule;
    rule.maxRunsPerDay = *stored.maxRunsPerDay;
    if (stored.afterScheduleID) {
        const QString id = ScheduleText::trimSpacesAndTabs(*stored.afterScheduleID);
        // A missing or blank id leaves the source empty, which ScheduleGate takes as the entry's
        // own runs.
        if (!id.isEmpty())
            rule.source = ScheduleJson::parseUuid(id);
    }
    // Only a missing list gets this default; a stored list is taken as it stands by the loop
    // below.
    if (!stored.afterOutcomes)
        rule.outcomes = {ScheduleRunOutcome::Kind::succeeded};
    for (const QString& raw : stored.afterOutcomes.value_or(QStringList{}))
        rule.outcomes.insert(*ScheduleRunOutcome::kindFromRawValue(raw));
    return ScheduleRule(rule);
}

// "오전 12:05", "오후 1:30".
QString hhmm(int hour, int minute)
{
    // Hours 0 and 12 both leave a remainder of 0 and must show as 12; hour 13 leaves 1.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return (hour <= 11 ? u"오전 "_s : u"오후 "_s) + QString::number(twelve) + u':' +
           QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace

// A known kind with a missing or out-of-range value falls through to the same empty result as an
// unknown kind. Fields that the kind does not use are ignored, so leftovers from another kind do
// no harm.
std::optional<ScheduleRule> ScheduleRule::fromSpec(const ScheduleRuleSpec& stored)
{
    if (stored.kind == u"daily" && clockValid(stored.hour, stored.minute))
        return ScheduleRule(Daily{*stored.hour, *stored.minute});
    if (stored.kind == u"weekdays" && clockValid(stored.hour, stored.minute))
        return ScheduleRule(Weekdays{*stored.hour, *stored.minute});
    if (stored.kind == u"weekly" && clockValid(stored.hour, stored.minute) && stored.weekday &&
        *stored.weekday >= 1 && *stored.weekday <= 7)
        return ScheduleRule(Weekly{*stored.weekday, *stored.hour, *stored.minute});
    if (stored.kind == u"everyHours" && stored.everyHours && *stored.everyHours >= 1 &&
        *stored.everyHours <= 24)
        return ScheduleRule(EveryHours{*stored.everyHours});
    if (stored.kind == u"afterRun")
        return afterRunRule(stored);
    return std::nullopt;
}

const QList<ScheduleRunOutcome::Kind>& ScheduleRule::chainableOutcomes()
{
    static const QList<ScheduleRunOutcome::Kind> list{ScheduleRunOutcome::Kind::succeeded,
                                                      ScheduleRunOutcome::Kind::failed,
                                                      ScheduleRunOutcome::Kind::timedOut};
    return list;
}

// Days run from 1 for Sunday to 7 for Saturday, the numbering fromSpec enforces for weekly rules.
// Other numbers give "?" instead of reading outside the table.
QString ScheduleRule::weekdayName(int weekday)
{
    static const char16_t* names[] = {u"일", u"월", u"화", u"수", u"목", u"금", u"토"};
    if (weekday < 1 || weekday > 7)
        return u"?"_s;
    return QString::fromUtf16(names[weekday - 1]);
}

// A weekly rule with weekday 2 at 13:30 reads "매주 월요일 오후 1:30".
QString ScheduleRule::summary() const
{
    if (const auto* r = as<Daily>())
        return u"매일 "_s + hhmm(r->hour, r->minute);
    if (const auto* r = as<Weekdays>())
        return u"평일 "_s + hhmm(r->hour, r->minute);
    if (const auto* r = as<Weekly>())
        return u"매주 "_s + weekdayName(r->weekday) + u"요일 "_s + hhmm(r->hour, r->minute);
    if (const auto* r = as<EveryHours>())
        return QString::number(r->hours) + u"시간마다"_s;
    // After-run is the one kind left, and std::get would throw for any other, so a new kind needs
    // a branch above.
    const auto& r = std::get<AfterRun>(m_value);
    QStringList labels;
    const std::pair<ScheduleRunOutcome::Kind, QString> names[] = {
        {ScheduleRunOutcome::Kind::succeeded, u"성공"_s},
        {ScheduleRunOutcome::Kind::failed, u"실패"_s},
        {ScheduleRunOutcome::Kind::timedOut, u"시간 초과"_s}};
    // Walking this table rather than the rule's outcomes keeps the labels in a fixed order.
    for (const auto& [kind, label] : names)
        if (r.outcomes.contains(kind))
            labels << label;
    // A rule on its own runs with success and failure and a cap of 8 reads "끝나면 다시 · 성공·실패 · 하루 최대
    // 8회".
    return (r.source ? u"다른 작업이 끝나면"_s : u"끝나면 다시"_s) + u" · "_s + labels.join(u'·') +
           u" · 하루 최대 "_s + QString::number(r.maxRunsPerDay) + u"회"_s;
}

/*
 * Turns the stored state of one schedule into the words, symbols and colours shown for it. The
 * functions keep no state between calls: the rule, time zone and outcome kind are parsed from
 * their stored form each time, and a rule or kind that cannot be read gets a fallback text or
 * symbol instead of an error. Functions that depend on the time take `now` from the caller.
 * statusLine() brings the others together: it tests the conditions in a fixed order and returns at
 * the first that holds.
 */
#include "ui/schedules/ScheduleRow.h"

#include <agent/options/AgentPermissionMode.h>
#include <runtime/schedules/ScheduleGate.h>
#include <runtime/schedules/ScheduleRule.h>
#include <runtime/schedules/ScheduleTimeZone.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;

namespace ScheduleRow {

// An unreadable rule still gets a text. A broken after-run trigger is told apart by its kind, and
// with any other kind the stored word itself is quoted, so the user can see what the entry holds.
QString ruleText(const ScheduleEntry& entry)
{
    if (const auto rule = ScheduleRule::fromSpec(entry.rule))
        return rule->summary();
    if (entry.rule.kind == u"afterRun"_s)
        return u"읽을 수 없는 사건 트리거"_s;
    return u"알 수 없는 주기(`"_s + entry.rule.kind + u"`)"_s;
}

// The order of the checks matters: a switched-off entry says so whatever its rule, and an
// after-run rule is answered before any time is computed, since it waits for an event and not for
// a clock time.
QString nextText(const ScheduleEntry& entry, const QDateTime& now)
{
    if (!entry.isEnabled)
        return u"꺼짐"_s;
    const auto rule = ScheduleRule::fromSpec(entry.rule);
    if (rule && rule->as<ScheduleRule::AfterRun>())
        return u"사건을 기다리는 중"_s;
    if (!rule)
        return u"다음 실행 없음"_s;
    const QTimeZone zone = ScheduleTimeZone::resolve(entry.timeZoneID);
    const auto next = ScheduleGate::nextOccurrence(*rule, now, entry.lastFiredAt, entry.createdAt, zone);
    if (!next)
        return u"다음 실행 없음"_s;
    const QString zoneLabel = entry.timeZoneID.value_or(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    // An occurrence that is already due is told as imminent, not as a past "next" time: with the
    // next run at 09:00 and now at 09:02, the text is "곧 실행".
    if (*next <= now)
        return u"곧 실행 ("_s + zoneLabel + u")"_s;
    return u"다음 "_s + ScheduleTimeZone::stamp(*next, zone) + u" ("_s + zoneLabel + u")"_s;
}

// Compares the last start with the last outcome. A start at 09:00 with an outcome from 08:05 gives
// true; an outcome at 09:03, or at exactly 09:00, gives false. A start with no outcome at all
// gives true, while an outcome without a time gives false because there is nothing to compare.
bool looksInterrupted(const ScheduleEntry& entry, const QDateTime& now)
{
    // A start later than now was stamped before the clock was set back: whether its outcome came after it
    // cannot be told by the clock, and a time that has not come yet is never told as past.
    if (!entry.lastFiredAt || *entry.lastFiredAt > now)
        return false;
    if (!entry.lastOutcome)
        return true;
    return entry.lastOutcome->at && *entry.lastFiredAt > *entry.lastOutcome->at;
}

QString outcomeText(const ScheduleEntry& entry, const ScheduleRunOutcome& outcome)
{
    // An outcome without its own time is shown with the time its run started; with neither, the
    // summary stands alone.
    const std::optional<QDateTime> instant = outcome.at ? outcome.at : entry.lastFiredAt;
    if (!instant)
        return outcome.summary();
    return ScheduleTimeZone::stamp(*instant, ScheduleTimeZone::resolve(entry.timeZoneID)) + u" · "_s +
           outcome.summary();
}

QString outcomeSymbol(const ScheduleRunOutcome& outcome)
{
    using Kind = ScheduleRunOutcome::Kind;
    const auto kind = ScheduleRunOutcome::kindFromRawValue(outcome.kindRaw);
    if (!kind)
        return u"questionmark.circle"_s;
    switch (*kind) {
    case Kind::succeeded:
        // A run that succeeded but had at least one tool denied gets the warning mark, matching
        // the orange in outcomeTint(). A missing count is taken as zero.
        return outcome.deniedTools.value_or(0) >= 1 ? u"exclamationmark.circle"_s : u"checkmark.circle"_s;
    case Kind::failed:
        return u"xmark.circle"_s;
    case Kind::skipped:
        return u"forward.circle"_s;
    case Kind::timedOut:
        return u"clock.badge.exclamationmark"_s;
    case Kind::handedOff:
        return u"iphone.and.arrow.forward"_s;
    case Kind::stopped:
        return u"stop.circle"_s;
    }
    return u"questionmark.circle"_s;
}

ViewStyle::TintRole outcomeTint(const ScheduleRunOutcome& outcome)
{
    using Kind = ScheduleRunOutcome::Kind;
    const auto kind = ScheduleRunOutcome::kindFromRawValue(outcome.kindRaw);
    if (!kind)
        return Tint::secondary;
    switch (*kind) {
    case Kind::succeeded:
        return outcome.deniedTools.value_or(0) >= 1 ? Tint::orange : Tint::green;
    case Kind::failed:
    case Kind::timedOut:
        return Tint::red;
    case Kind::skipped:
        return Tint::secondary;
    case Kind::handedOff:
        return Tint::blue;
    case Kind::stopped:
        return Tint::secondary;
    }
    return Tint::secondary;
}

QString title(const ScheduleEntry& entry)
{
    return entry.name.isEmpty() ? u"(이름 없음)"_s : entry.name;
}

QList<Badge> badges(const ScheduleRowState& row)
{
    // The alias comes first because the delegate drops badges from the end when the row is too
    // narrow.
    QList<Badge> list{{row.entry.alias, Tint::secondary}};
    const auto mode = AgentPermissionMode::fromRawValue(row.entry.profile.permissionRaw);
    if (mode && *mode == AgentPermissionMode::full)
        list.append({u"Full access"_s, Tint::orange});
    if (row.entry.usesRemoteControl)
        list.append({u"📱 Remote"_s, Tint::blue});
    if (row.isRunning)
        list.append({u"실행 중"_s, Tint::blue});
    return list;
}

// Conditions that concern coming runs (missing project, missing source, a disabled reason) win
// over what happened last time. An entry whose last run succeeded but whose project is gone
// therefore shows the project warning and not the green mark.
StatusLine statusLine(const ScheduleRowState& row, const QDateTime& now)
{
    const ScheduleEntry& entry = row.entry;
    const QString warning = u"exclamationmark.triangle"_s;
    if (row.projectMissing)
        return {warning,
                Tint::orange,
                u"프로젝트 '"_s + entry.alias +
                    u"'가 카탈로그에 없습니다 — 매 회차 건너뜁니다. 사이드바에서 폴더를 다시 추가하세요."_s,
                {}};
    if (row.sourceMissing)
        return {warning, Tint::orange, sourceMissingText(), {}};
    if (const auto reason = entry.disabledReason())
        return {warning, Tint::orange, *reason, {}};
    if (looksInterrupted(entry, now))
        return {u"bolt.horizontal.circle"_s,
                Tint::orange,
                ScheduleTimeZone::stamp(*entry.lastFiredAt, ScheduleTimeZone::resolve(entry.timeZoneID)) +
                    u" 회차가 결과 없이 끝났습니다(앱이 종료된 듯)."_s,
                {}};
    if (const auto& outcome = entry.lastOutcome) {
        const QString reason = outcome->reason.value_or(QString());
        // Only a reason that begins with the session link prefix becomes the help text, which the
        // delegate shows as the tooltip in place of the status text.
        const bool link = reason.startsWith(QLatin1String(remoteSessionLinkPrefix));
        // A result shown but not stored would give way to the older one at the next start: said so.
        if (row.recordUnstored)
            return {warning, Tint::orange,
                    outcomeText(entry, *outcome) +
                        u"\n이 결과를 schedules.json에 저장하지 못했습니다 — 다시 시작하면 이전 결과가 "
                        u"보입니다(디스크 공간을 확인하세요)."_s,
                    link ? reason : QString()};
        return {outcomeSymbol(*outcome), outcomeTint(*outcome), outcomeText(entry, *outcome),
                link ? reason : QString()};
    }
    return {{}, Tint::tertiary, u"아직 한 번도 실행되지 않았습니다"_s, {}};
}

QString sourceMissingText()
{
    return u"기다릴 작업이 목록에 없습니다 — 이 작업은 영영 깨어나지 않습니다. 편집에서 다른 작업을 고르거나 "
           u"\"이 작업이 끝나면\"으로 바꾸세요."_s;
}

QString switchHelp(bool enabled)
{
    return enabled ? u"정해진 시각에 자동으로 실행됩니다 — 끄면 목록에는 남고 실행만 멈춥니다"_s
                   : u"꺼져 있습니다 — 시각이 돼도 실행되지 않습니다(\"지금 실행\"은 됩니다)"_s;
}

} // namespace ScheduleRow

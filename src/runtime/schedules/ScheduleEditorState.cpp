/*
 * Converts a schedule entry into the separate values an editing form works with, and back.
 * loadRule spreads the entry over the form's texts, clock parts and rule choice; applied builds a
 * new entry from them and leaves the held one alone. The name, alias, prompt and permission mode
 * are read from the held entry itself. canSave should be asked before applied, since applied
 * parses the texts without reporting what it could not read. The static parsers and checks take
 * plain text, so they work without an editor state.
 */
#include "runtime/schedules/ScheduleEditorState.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleRule.h"
#include "runtime/schedules/ScheduleText.h"
#include "runtime/schedules/ScheduleTimeZone.h"

#include <agent/options/AgentPermissionMode.h>
#include <agent/options/ClaudeSettingsResolver.h>
#include <agent/session/ProjectChat.h>

#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

const QList<ScheduleEditorState::RuleKind>& ScheduleEditorState::ruleKinds()
{
    // ruleKindFromRawValue searches this list, so a kind left out here could not be found by its
    // raw value.
    static const QList<RuleKind> kinds{RuleKind::daily, RuleKind::weekdays, RuleKind::weekly,
                                       RuleKind::everyHours, RuleKind::afterRun};
    return kinds;
}

QString ScheduleEditorState::rawValue(RuleKind kind)
{
    // applied writes these strings into the stored rule for the clock kinds and everyHours, so
    // changing one changes the saved data.
    switch (kind) {
    case RuleKind::daily:
        return u"daily"_s;
    case RuleKind::weekdays:
        return u"weekdays"_s;
    case RuleKind::weekly:
        return u"weekly"_s;
    case RuleKind::everyHours:
        return u"everyHours"_s;
    case RuleKind::afterRun:
        return u"afterRun"_s;
    }
    return {};
}

std::optional<ScheduleEditorState::RuleKind> ScheduleEditorState::ruleKindFromRawValue(const QString& raw)
{
    for (RuleKind kind : ruleKinds())
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

ScheduleEditorState::ScheduleEditorState(ScheduleEntry entry) : entry(std::move(entry)) {}

void ScheduleEditorState::loadRule(const QString& home)
{
    globalAllowRules = ClaudeSettingsResolver::globalAllowRules(home);
    allowedToolsText = entry.allowedTools.join(u", "_s);
    // Cleared first, so the text stays blank when the entry has no budget or budgetArgument gives
    // no text for it.
    budgetText.clear();
    if (entry.profile.maxBudgetUSD)
        budgetText = ProjectChatLaunch::budgetArgument(*entry.profile.maxBudgetUSD).value_or(QString());
    fallbackText = entry.profile.fallbackModels.value_or(QStringList()).join(u", "_s);
    timeZoneID = entry.timeZoneID;

    const auto rule = ScheduleRule::fromSpec(entry.rule);
    // The texts and the time zone are already loaded here; with an unreadable rule, the kind,
    // clock and event fields keep the values they had.
    if (!rule)
        return;
    if (const auto* daily = rule->as<ScheduleRule::Daily>()) {
        kind = RuleKind::daily;
        setClock(daily->hour, daily->minute);
    } else if (const auto* weekdays = rule->as<ScheduleRule::Weekdays>()) {
        kind = RuleKind::weekdays;
        setClock(weekdays->hour, weekdays->minute);
    } else if (const auto* weekly = rule->as<ScheduleRule::Weekly>()) {
        kind = RuleKind::weekly;
        weekday = weekly->weekday;
        setClock(weekly->hour, weekly->minute);
    } else if (const auto* hourly = rule->as<ScheduleRule::EveryHours>()) {
        kind = RuleKind::everyHours;
        everyHours = hourly->hours;
    } else if (const auto* after = rule->as<ScheduleRule::AfterRun>()) {
        kind = RuleKind::afterRun;
        eventSourceID = after->source ? ScheduleJson::upperUuid(*after->source) : QString();
        // Only a set of exactly `succeeded` counts as success alone. With any other set the flag
        // is on, and applied then writes succeeded, failed and timedOut.
        eventIncludesFailure = after->outcomes != std::set{ScheduleRunOutcome::Kind::succeeded};
        eventMaxRunsPerDay = after->maxRunsPerDay;
    }
}

// Splits a 24-hour value into the 12-hour fields: 0 becomes 12 am, 12 becomes 12 pm and 15 becomes
// 3 pm. Hours out of range are clamped, below 0 to 12 am and above 23 to 11 pm, while the minute
// is taken as it is.
void ScheduleEditorState::setClock(int hour, int newMinute)
{
    if (hour < 1) {
        meridiem = Meridiem::am;
        hour12 = 12;
    } else if (hour <= 11) {
        meridiem = Meridiem::am;
        hour12 = hour;
    } else if (hour == 12) {
        meridiem = Meridiem::pm;
        hour12 = 12;
    } else if (hour <= 23) {
        meridiem = Meridiem::pm;
        hour12 = hour - 12;
    } else {
        meridiem = Meridiem::pm;
        hour12 = 11;
    }
    minute = newMinute;
}

ScheduleEntry ScheduleEditorState::applied() const
{
    ScheduleEntry e = entry;
    // The remainder turns 12 into 0 before the half-day is added: 12 am gives 0, 12 pm gives 12
    // and 3 pm gives 15.
    const int hour24 = hour12 % 12 + (meridiem == Meridiem::pm ? 12 : 0);

    ScheduleRuleSpec stored;
    switch (kind) {
    case RuleKind::daily:
    case RuleKind::weekdays:
    case RuleKind::weekly:
        stored.kind = rawValue(kind);
        stored.hour = hour24;
        stored.minute = minute;
        if (kind == RuleKind::weekly)
            stored.weekday = weekday;
        break;
    case RuleKind::everyHours:
        stored.kind = rawValue(kind);
        stored.everyHours = everyHours;
        break;
    case RuleKind::afterRun: {
        using Kind = ScheduleRunOutcome::Kind;
        const QList<Kind> outcomes = eventIncludesFailure
                                         ? QList<Kind>{Kind::succeeded, Kind::failed, Kind::timedOut}
                                         : QList<Kind>{Kind::succeeded};
        // Stays empty when the source text is not a readable id, which loadRule shows as an empty
        // source.
        std::optional<QUuid> after;
        if (const auto parsed = ScheduleJson::parseUuid(eventSourceID))
            after = *parsed;
        stored = ScheduleRuleSpec::afterRun(after, outcomes, eventMaxRunsPerDay);
        break;
    }
    }

    const bool clockKind = kind != RuleKind::everyHours && kind != RuleKind::afterRun;
    // Only rules with a clock time keep a zone; switching to an interval or after-run rule drops
    // it, which also counts as a changed timing below.
    const std::optional<QString> tz = clockKind ? timeZoneID : std::nullopt;
    // A changed timing starts afresh.
    if (stored != e.rule || tz != e.timeZoneID)
        e.lastFiredAt.reset();
    // Overwritten only after the comparison above, which needs the old rule and zone.
    e.rule = stored;
    e.timeZoneID = tz;
    e.allowedTools = parseToolRules(allowedToolsText);
    // Blank and unreadable text both give no budget here; canSave turns the unreadable case away
    // through budgetIssue.
    e.profile.maxBudgetUSD = parseBudget(budgetText);
    const QStringList fallbacks = parseToolRules(fallbackText);
    // An empty list is stored as no value, and loadRule shows both as blank text.
    e.profile.fallbackModels = fallbacks.isEmpty() ? std::nullopt : std::optional(fallbacks);
    e.name = ScheduleText::trimSpacesAndTabs(e.name);
    return e;
}

bool ScheduleEditorState::canSave() const
{
    // The name is trimmed the same way as in applied, so a name that passes here is not empty once
    // applied.
    return !ScheduleText::trimSpacesAndTabs(entry.name).isEmpty() && !entry.alias.isEmpty() &&
           !ScheduleText::trimWhiteSpaceAndLineBreaks(entry.prompt).isEmpty() &&
           invalidToolRules(allowedToolsText).isEmpty() && !budgetIssue(budgetText) &&
           invalidFallbackModels(fallbackText).isEmpty() && !remoteFullConflict();
}

bool ScheduleEditorState::advancedIsForcedOpen() const
{
    return !ScheduleText::trimSpacesAndTabs(budgetText).isEmpty() ||
           !ScheduleText::trimSpacesAndTabs(fallbackText).isEmpty() ||
           !ScheduleText::trimSpacesAndTabs(allowedToolsText).isEmpty();
}

bool ScheduleEditorState::remoteFullConflict() const
{
    // A permission value that matches no known mode is not a conflict.
    const auto mode = AgentPermissionMode::fromRawValue(entry.profile.permissionRaw);
    return entry.usesRemoteControl && mode && *mode == AgentPermissionMode::full;
}

QString ScheduleEditorState::systemZoneChoiceText()
{
    const std::optional<QString> name = ScheduleTimeZone::system().name;
    return name ? u"시스템 시간대 (지금: "_s + *name + u")"_s : u"시스템 시간대"_s;
}

const QStringList& ScheduleEditorState::timeZoneChoices()
{
    // Built on the first call and kept for the life of the process, so a later change of the
    // system zone does not reorder the list.
    static const QStringList choices = [] {
        QStringList known;
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
            known.append(QString::fromUtf8(id));
        return timeZoneChoices(ScheduleTimeZone::system().name.value_or(QString()), known);
    }();
    return choices;
}

QStringList ScheduleEditorState::timeZoneChoices(const QString& systemZoneID, const QStringList& knownZoneIDs)
{
    const QSet<QString> known(knownZoneIDs.cbegin(), knownZoneIDs.cend());
    QStringList kept;
    // The system zone leads, then the fixed picks. Names missing from the known list are dropped,
    // and a system zone that is also a pick appears once.
    for (const QString& candidate : {systemZoneID, u"Asia/Seoul"_s, u"Asia/Tokyo"_s, u"UTC"_s,
                                     u"America/New_York"_s, u"America/Los_Angeles"_s, u"Europe/London"_s})
        if (known.contains(candidate) && !kept.contains(candidate))
            kept.append(candidate);
    QStringList rest;
    for (const QString& id : known)
        if (!kept.contains(id))
            rest.append(id);
    // The set has no defined order, so the remaining zones are sorted to keep the list stable
    // between runs.
    std::sort(rest.begin(), rest.end());
    return kept + rest;
}

// Splits at commas, trims the pieces and drops blank ones, so "Read, ,Edit" gives Read and Edit.
// applied uses it for the fallback models too.
QStringList ScheduleEditorState::parseToolRules(const QString& text)
{
    QStringList rules;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = ScheduleText::trimWhiteSpaceAndLineBreaks(piece);
        if (!trimmed.isEmpty())
            rules.append(trimmed);
    }
    return rules;
}

QStringList ScheduleEditorState::invalidToolRules(const QString& text)
{
    QStringList invalid;
    // Pieces arrive trimmed, so only a line break inside a rule is caught, not one beside a comma.
    for (const QString& rule : parseToolRules(text))
        if (rule.startsWith(u'-') || rule.contains(u'\n') || rule.contains(u'\r'))
            invalid.append(rule);
    return invalid;
}

namespace {

// A decimal floating-point number in the C locale, exponent, "inf" and "nan" included; the whole text.
std::optional<double> readNumber(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // from_chars does not accept a leading plus, so one is removed; a second one makes the text
    // invalid.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || bytes.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value);
    // Requiring the parse to reach the end refuses text with a tail, such as "5x"; a number out of
    // range for a double fails through `ec`.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> ScheduleEditorState::parseBudget(const QString& text)
{
    QString stripped = text;
    // Removes dollar signs wherever they stand, so "$0.50" and "0.50$" both read as 0.5.
    stripped.remove(u'$');
    stripped = ScheduleText::trimSpacesAndTabs(stripped);
    if (stripped.isEmpty())
        return std::nullopt;
    return readNumber(stripped);
}

std::optional<QString> ScheduleEditorState::budgetIssue(const QString& text)
{
    // Blank text means no limit and is fine. It is checked here because parseBudget returns
    // nothing for blank and unreadable text alike.
    if (ScheduleText::trimSpacesAndTabs(text).isEmpty())
        return std::nullopt;
    const auto value = parseBudget(text);
    if (!value)
        return u"숫자로 적으세요 (예: 0.50)"_s;
    // readNumber lets "inf", "nan" and negative numbers through, so they are refused here.
    if (!std::isfinite(*value) || *value <= 0)
        return u"0보다 큰 금액이어야 합니다"_s;
    // A positive amount can still be one that budgetArgument gives no text for; it is reported as
    // too small.
    if (!ProjectChatLaunch::budgetArgument(*value))
        return u"너무 작습니다 — $"_s + QString::number(0.000001) + u" 이상으로 적으세요"_s;
    return std::nullopt;
}

/*
 * Builds a schedule's stored timing rule, moves it to and from JSON, and checks the after-run
 * kind. Reading stops at the first field that cannot be read, but looks at no ranges and no
 * outcome names, so a spec that was read can still be invalid. That judgement is left to
 * eventRuleIssue, which returns the message to show. Ids and outcomes stay plain text in the spec,
 * so a bad one survives reading and can be quoted in that message.
 */
#include "runtime/schedules/StoredScheduleRule.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleRule.h"
#include "runtime/schedules/ScheduleText.h"

#include <core/storage/JsonValueText.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// The checks run in order and the first failure is returned, so a rule with several faults shows
// one at a time; refused outcomes alone are gathered and named together.
std::optional<QString> ScheduleRuleSpec::eventRuleIssue() const
{
    if (kind != u"afterRun")
        return std::nullopt;
    if (!maxRunsPerDay)
        return u"사건 트리거에 최대 실행 수(`maxRunsPerDay`)가 없습니다 — 사람 없는 자리에서 도는 연쇄라 상한은 필수입니다"_s;
    // Both ends are allowed: 1 and 24 pass, 0 and 25 are refused.
    if (*maxRunsPerDay < 1 || *maxRunsPerDay > maxRunsPerDayLimit)
        return u"최대 실행 수가 범위 밖입니다(`"_s + QString::number(*maxRunsPerDay) + u"`) — 1~"_s +
               QString::number(maxRunsPerDayLimit) + u"이어야 합니다"_s;
    if (afterScheduleID) {
        const QString id = ScheduleText::trimSpacesAndTabs(*afterScheduleID);
        if (!id.isEmpty() && !ScheduleJson::parseUuid(id))
            return u"기다릴 스케줄 id를 읽을 수 없습니다(`"_s + id +
                   u"`) — 비워 두면 이 작업 자신이 끝날 때를 뜻합니다"_s;
    }
    // An absent list passes, while a list that is present but empty is refused below.
    if (!afterOutcomes)
        return std::nullopt;
    if (afterOutcomes->isEmpty())
        return u"이어받을 결과가 비어 있습니다 — 어떤 결과에도 안 맞아 영영 깨어나지 않습니다"_s;
    QStringList refused;
    for (const QString& raw : *afterOutcomes) {
        const auto outcome = ScheduleRunOutcome::kindFromRawValue(raw);
        // The null test must come first: an unknown text has no kind to look up. A known kind that
        // is not chainable is refused as well.
        if (!outcome || !ScheduleRule::chainableOutcomes().contains(*outcome))
            refused << raw;
    }
    if (refused.isEmpty())
        return std::nullopt;
    QStringList chainable;
    for (ScheduleRunOutcome::Kind k : ScheduleRule::chainableOutcomes())
        chainable << ScheduleRunOutcome::rawValue(k);
    return u"이어받을 수 없는 결과가 있습니다(`"_s + refused.join(u"`, `"_s) + u"`) — "_s +
           chainable.join(u" · "_s) + u"만 신호를 냅니다"_s;
}

ScheduleRuleSpec ScheduleRuleSpec::afterRun(std::optional<QUuid> after,
                                            const QList<ScheduleRunOutcome::Kind>& outcomes,
                                            int maxRunsPerDay)
{
    // Nothing is validated here: an empty outcome list or a limit of 0 is stored as given and
    // shows up only in eventRuleIssue.
    ScheduleRuleSpec stored;
    stored.kind = u"afterRun"_s;
    if (after)
        stored.afterScheduleID = ScheduleJson::upperUuid(*after);
    QStringList raws;
    for (ScheduleRunOutcome::Kind k : outcomes)
        raws << ScheduleRunOutcome::rawValue(k);
    // Sorting makes the order of selection irrelevant: the same outcomes give specs that compare
    // equal and write the same JSON. Duplicates are kept.
    std::sort(raws.begin(), raws.end());
    stored.afterOutcomes = raws;
    stored.maxRunsPerDay = maxRunsPerDay;
    return stored;
}

QJsonObject ScheduleRuleSpec::toJson() const
{
    QJsonObject o;
    o.insert(u"kind"_s, kind);
    const auto put = [&o](const QString& key, const std::optional<int>& v) {
        if (v)
            o.insert(key, *v);
    };
    put(u"hour"_s, hour);
    put(u"minute"_s, minute);
    put(u"weekday"_s, weekday);
    put(u"everyHours"_s, everyHours);
    put(u"maxRunsPerDay"_s, maxRunsPerDay);
    if (afterScheduleID)
        o.insert(u"afterScheduleID"_s, *afterScheduleID);
    // An empty list is still written, since it means something else than an absent one.
    if (afterOutcomes)
        o.insert(u"afterOutcomes"_s, ScheduleJson::fromTexts(*afterOutcomes));
    return o;
}

std::expected<ScheduleRuleSpec, QString> ScheduleRuleSpec::fromJson(const QJsonObject& object)
{
    ScheduleRuleSpec stored;
    const auto kindField = ScheduleJson::text(object, u"kind"_s);
    if (!kindField)
        return std::unexpected(kindField.error());
    // Two layers are unwrapped: the outer one holds a read error, the inner one is empty when
    // there is no value.
    if (!*kindField)
        return std::unexpected(JsonValueText::missingOrNotA(u"kind"_s, JsonValueText::Kind::text));
    stored.kind = **kindField;
    const std::pair<const char*, std::optional<int>*> integers[] = {{"hour", &stored.hour},
                                                                    {"minute", &stored.minute},
                                                                    {"weekday", &stored.weekday},
                                                                    {"everyHours", &stored.everyHours},
                                                                    {"maxRunsPerDay", &stored.maxRunsPerDay}};
    // An early return drops the partly filled `stored`, so the caller never gets half a rule.
    for (const auto& [key, target] : integers) {
        const auto field = ScheduleJson::integer(object, QLatin1String(key));
        if (!field)
            return std::unexpected(field.error());
        *target = *field;
    }
    const auto after = ScheduleJson::text(object, u"afterScheduleID"_s);
    if (!after)
        return std::unexpected(after.error());
    stored.afterScheduleID = *after;
    const auto outcomes = ScheduleJson::texts(object, u"afterOutcomes"_s);
    if (!outcomes)
        return std::unexpected(outcomes.error());
    stored.afterOutcomes = *outcomes;
    return stored;
}

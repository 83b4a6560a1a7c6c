/*
 * Ties the kinds of a run's outcome to their stored texts, builds the Korean line shown for an
 * outcome, and takes outcomes to JSON and back. One table serves the lookup in both directions. A
 * text outside the table is no error: it stays in kindRaw, summary shows it as it stands and
 * toJson writes it back unchanged. Reading fetches the five fields first and then reports the
 * first that failed.
 */
#include "runtime/schedules/ScheduleRunOutcome.h"

#include "runtime/schedules/ScheduleJson.h"

#include <core/storage/JsonValueText.h>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = ScheduleRunOutcome::Kind;

// A new kind needs a row here and a larger array size. Without the row rawValue gives an empty
// text for it, and the kind is not recognised when it is read back.
constexpr std::array<std::pair<Kind, const char*>, 6> kRawValues{{
    {Kind::succeeded, "succeeded"},
    {Kind::failed, "failed"},
    {Kind::skipped, "skipped"},
    {Kind::timedOut, "timedOut"},
    {Kind::handedOff, "handedOff"},
    {Kind::stopped, "stopped"},
}};

} // namespace

std::optional<ScheduleRunOutcome::Kind> ScheduleRunOutcome::kindFromRawValue(const QString& raw)
{
    for (const auto& [kind, text] : kRawValues)
        if (raw == QLatin1String(text))
            return kind;
    return std::nullopt;
}

QString ScheduleRunOutcome::rawValue(Kind kind)
{
    for (const auto& [k, text] : kRawValues)
        if (k == kind)
            return QLatin1String(text);
    return {};
}

QString ScheduleRunOutcome::summary() const
{
    // The dash travels with the part, so an absent reason or note leaves none dangling. Two
    // denials with the reason "Bash" read 성공(도구 2건 거부 — Bash).
    const QString reasonPart = reason ? u" — "_s + *reason : QString();
    const QString notePart = note ? u" — "_s + *note : QString();
    const std::optional<Kind> kind = kindFromRawValue(kindRaw);
    if (!kind)
        return kindRaw.isEmpty() ? u"알 수 없음"_s : kindRaw;
    switch (*kind) {
    case Kind::succeeded:
        // No count and a count of 0 both read as a plain success, and the reason is then not
        // shown.
        if (!deniedTools || *deniedTools < 1)
            return u"성공"_s + notePart;
        return u"성공(도구 "_s + QString::number(*deniedTools) + u"건 거부"_s + reasonPart + u")"_s +
               notePart;
    case Kind::failed:
        return u"실패"_s + reasonPart;
    case Kind::skipped:
        return u"건너뜀"_s + reasonPart;
    case Kind::timedOut:
        return u"시간 초과"_s;
    case Kind::handedOff:
        return u"Remote Control 세션으로 넘김 — 폰·웹에서 이어받으세요"_s;
    case Kind::stopped:
        return u"중단됨"_s + reasonPart;
    }
    return kindRaw;
}

QJsonObject ScheduleRunOutcome::toJson() const
{
    QJsonObject o;
    o.insert(u"kindRaw"_s, kindRaw);
    if (deniedTools)
        o.insert(u"deniedTools"_s, *deniedTools);
    if (reason)
        o.insert(u"reason"_s, *reason);
    if (at)
        o.insert(u"at"_s, ScheduleJson::formatDate(*at));
    if (note)
        o.insert(u"note"_s, *note);
    return o;
}

std::expected<ScheduleRunOutcome, QString> ScheduleRunOutcome::fromJson(const QJsonObject& object)
{
    const auto kind = ScheduleJson::text(object, u"kindRaw"_s);
    const auto denied = ScheduleJson::integer(object, u"deniedTools"_s);
    const auto why = ScheduleJson::text(object, u"reason"_s);
    const auto when = ScheduleJson::date(object, u"at"_s);
    const auto remark = ScheduleJson::text(object, u"note"_s);
    for (const auto* error :
         {kind ? nullptr : &kind.error(), denied ? nullptr : &denied.error(), why ? nullptr : &why.error(),
          when ? nullptr : &when.error(), remark ? nullptr : &remark.error()})
        if (error)
            return std::unexpected(*error);
    // A missing key is not an error to the readers above, so the one required field is checked on
    // its own.
    if (!*kind)
        return std::unexpected(JsonValueText::missingOrNotA(u"kindRaw"_s, JsonValueText::Kind::text));
    return ScheduleRunOutcome{**kind, *denied, *why, *when, *remark};
}

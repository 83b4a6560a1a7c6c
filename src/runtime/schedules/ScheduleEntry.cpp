/*
 * Converts a schedule entry to JSON and back, and gives the first reason why an enabled entry
 * cannot run. Reading goes through the ScheduleJson field readers, and through a template helper
 * for the nested rule, profile and outcome objects; one unreadable field fails the whole entry.
 * Loading does not call disabledReason, so an entry can load well and still be reported as unable
 * to run. The decimal formatter serves only the budget message there.
 */
#include "runtime/schedules/ScheduleEntry.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleRule.h"
#include "runtime/schedules/ScheduleText.h"

#include <core/storage/JsonValueText.h>

#include <agent/options/AgentPermissionMode.h>
#include <agent/session/ProjectChatLaunch.h>

#include <QJsonArray>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The shortest text that reads back as the same double, written the way the reason texts show numbers:
// "0.0", "-5.0", "1e-07", "1.5e+16".
QString roundTripDecimal(double value)
{
    // NaN and the infinities have no digits to rearrange, so they leave before the parsing below.
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    // The scientific form gives large and small numbers one layout to parse: 12.5 arrives as
    // "1.25e+01".
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc())
        return QString::number(value);
    const std::string scientific(buffer, end);
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const bool negative = mantissa.starts_with('-');
    if (negative)
        mantissa.erase(0, 1);
    // Without the point only the digits remain, the first of them worth ten to the power of
    // exponent: 12.5 becomes "125" with exponent 1.
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string out;
    if (value == 0.0) {
        out = "0.0";
    } else if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int magnitude = std::abs(exponent);
        // The exponent is written with at least two digits, so a magnitude of 7 becomes "07" while
        // 16 stays as it is.
        out += std::string("e") + (exponent < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") +
               std::to_string(magnitude);
    } else if (exponent < 0) {
        // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the point
        // and the digits.
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        // The digits stop at or before the units place, so zeros fill the gap: 1500 has digits
        // "15" and exponent 3, gets two zeros and reads "1500.0".
        out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        // The whole part takes exponent + 1 digits: "125" with exponent 1 splits into "12" and
        // "5".
        out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

} // namespace

// Returns the offending rules unchanged and in list order, so that disabledReason can quote them.
// A hyphen counts only as the first character; a line break counts anywhere.
QStringList ScheduleEntry::unsafeAllowedTools() const
{
    QStringList unsafe;
    for (const QString& tool : allowedTools)
        if (tool.startsWith(u'-') || tool.contains(u'\n') || tool.contains(u'\r'))
            unsafe << tool;
    return unsafe;
}

// The checks run in a fixed order and the first failure wins, so an entry with several problems
// shows them one at a time as they are corrected.
std::optional<QString> ScheduleEntry::disabledReason() const
{
    if (!isEnabled)
        return std::nullopt;
    if (ScheduleText::trimSpacesAndTabs(alias).isEmpty())
        return u"프로젝트가 비어 있습니다"_s;
    if (ScheduleText::trimWhiteSpaceAndLineBreaks(prompt).isEmpty())
        return u"프롬프트가 비어 있습니다"_s;
    // fromSpec gives no rule both for an unknown kind and for missing or out-of-range values. The
    // text from eventRuleIssue is preferred when there is one; otherwise the message quotes the
    // stored kind.
    if (!ScheduleRule::fromSpec(rule))
        return rule.eventRuleIssue().value_or(u"주기 값을 읽을 수 없습니다(`"_s + rule.kind + u"`)"_s);
    if (!AgentPermissionMode::fromRawValue(profile.permissionRaw))
        return u"권한 값을 읽을 수 없습니다(`"_s + profile.permissionRaw + u"`)"_s;
    if (const QStringList unsafe = unsafeAllowedTools(); !unsafe.isEmpty())
        return u"허용 도구에 쓸 수 없는 항목이 있습니다(`"_s + unsafe.join(u"`, `"_s) +
               u"`) — `-`로 시작하면 도구가 아니라 CLI 플래그로 실립니다"_s;
    // An entry without a budget skips this check. The refused amount is shown through
    // roundTripDecimal, so a tiny value such as 1e-07 stays visible instead of being rounded to
    // zero.
    if (profile.maxBudgetUSD && !ProjectChatLaunch::budgetArgument(*profile.maxBudgetUSD))
        return u"비용 상한 값을 읽을 수 없습니다(`"_s + roundTripDecimal(*profile.maxBudgetUSD) +
               u"`) — $0.000001 이상의 숫자여야 합니다"_s;
    if (const QStringList unsafe = profile.unsafeFallbackModels(); !unsafe.isEmpty())
        return u"폴백 모델에 쓸 수 없는 항목이 있습니다(`"_s + unsafe.join(u"`, `"_s) +
               u"`) — `-`로 시작하면 CLI 플래그로 실리고, 콤마는 항목을 둘로 가릅니다"_s;
    return std::nullopt;
}

// Empty optional fields are left out, which fromJson reads back as empty. Dates are written in
// whole seconds, so an entry holding milliseconds does not compare equal to itself after a round
// trip.
QJsonObject ScheduleEntry::toJson() const
{
    QJsonObject o;
    o.insert(u"id"_s, ScheduleJson::upperUuid(id));
    o.insert(u"name"_s, name);
    o.insert(u"alias"_s, alias);
    o.insert(u"prompt"_s, prompt);
    o.insert(u"rule"_s, rule.toJson());
    o.insert(u"profile"_s, profile.toJson());
    o.insert(u"allowedTools"_s, ScheduleJson::fromTexts(allowedTools));
    o.insert(u"isEnabled"_s, isEnabled);
    o.insert(u"usesRemoteControl"_s, usesRemoteControl);
    if (lastFiredAt)
        o.insert(u"lastFiredAt"_s, ScheduleJson::formatDate(*lastFiredAt));
    if (lastRemoteSessionId)
        o.insert(u"lastRemoteSessionId"_s, *lastRemoteSessionId);
    if (lastOutcome)
        o.insert(u"lastOutcome"_s, lastOutcome->toJson());
    QJsonArray fires;
    for (const QDateTime& at : recentEventFires)
        fires.append(ScheduleJson::formatDate(at));
    // Unlike the optional fields, this list is written even when it is empty.
    o.insert(u"recentEventFires"_s, fires);
    if (timeZoneID)
        o.insert(u"timeZoneID"_s, *timeZoneID);
    o.insert(u"createdAt"_s, ScheduleJson::formatDate(createdAt));
    return o;
}

namespace {

// Reads an object-valued key through T::fromJson. A missing key or a null succeeds with an empty
// optional, leaving the default to the caller; an error from inside is wrapped with the key, so
// the message tells where it arose.
template <typename T>
std::expected<std::optional<T>, QString> nested(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<T>{};
    if (!v.isObject())
        return std::unexpected(JsonValueText::notA(key, JsonValueText::Kind::object));
    auto parsed = T::fromJson(v.toObject());
    if (!parsed)
        return std::unexpected(JsonValueText::inside(key, parsed.error()));
    return std::optional<T>(*parsed);
}

} // namespace

// Reads every field first, then looks for errors, and only then builds the entry, so a caller
// never gets a half-filled one.
std::expected<ScheduleEntry, QString> ScheduleEntry::fromJson(const QJsonObject& object,
                                                              const QDateTime& readAt)
{
    using namespace ScheduleJson;
    const auto id = uuid(object, u"id"_s);
    const auto name = text(object, u"name"_s);
    const auto alias = text(object, u"alias"_s);
    const auto prompt = text(object, u"prompt"_s);
    const auto rule = nested<ScheduleRuleSpec>(object, u"rule"_s);
    const auto profile = nested<ScheduleRunProfile>(object, u"profile"_s);
    const auto tools = texts(object, u"allowedTools"_s);
    const auto enabled = flag(object, u"isEnabled"_s);
    const auto remote = flag(object, u"usesRemoteControl"_s);
    const auto fired = date(object, u"lastFiredAt"_s);
    const auto remoteSession = text(object, u"lastRemoteSessionId"_s);
    const auto outcome = nested<ScheduleRunOutcome>(object, u"lastOutcome"_s);
    const auto fires = dates(object, u"recentEventFires"_s);
    const auto zone = text(object, u"timeZoneID"_s);
    const auto created = date(object, u"createdAt"_s);
    // The first error in this order is the one returned. A newly read field must join this list,
    // because the dereferences below rely on each read having succeeded.
    for (const QString* error :
         {id ? nullptr : &id.error(), name ? nullptr : &name.error(), alias ? nullptr : &alias.error(),
          prompt ? nullptr : &prompt.error(), rule ? nullptr : &rule.error(),
          profile ? nullptr : &profile.error(), tools ? nullptr : &tools.error(),
          enabled ? nullptr : &enabled.error(), remote ? nullptr : &remote.error(),
          fired ? nullptr : &fired.error(), remoteSession ? nullptr : &remoteSession.error(),
          outcome ? nullptr : &outcome.error(), fires ? nullptr : &fires.error(),
          zone ? nullptr : &zone.error(), created ? nullptr : &created.error()})
        if (error)
            return std::unexpected(*error);
    ScheduleEntry entry;
    // A missing id is replaced by a random one, so the same stored object gets a different id at
    // each reading until the entry is written back.
    entry.id = id->value_or(QUuid::createUuid());
    entry.name = name->value_or(QString());
    entry.alias = alias->value_or(QString());
    entry.prompt = prompt->value_or(QString());
    entry.rule = rule->value_or(ScheduleRuleSpec{});
    entry.profile = profile->value_or(ScheduleRunProfile{});
    entry.allowedTools = tools->value_or(QStringList{});
    entry.isEnabled = enabled->value_or(true);
    entry.usesRemoteControl = remote->value_or(false);
    // Here absence carries meaning, so the inner optional is copied as it is instead of being
    // given a default.
    entry.lastFiredAt = *fired;
    entry.lastRemoteSessionId = *remoteSession;
    entry.lastOutcome = *outcome;
    entry.recentEventFires = fires->value_or(QList<QDateTime>{});
    entry.timeZoneID = *zone;
    // ScheduleGate ignores clock times earlier than the creation time, so falling back to the
    // moment of reading keeps older times from counting as owed.
    entry.createdAt = created->value_or(readAt);
    return entry;
}

/*
 * Reads typed fields out of a JSON object and converts dates and ids to and from their stored
 * text. Each reader keeps three results apart: a value, an empty optional for a missing key or a
 * null, and an error text naming the key. The date and id readers build on the text reader and
 * then apply their own strict parser, while the formatters write forms that those parsers accept.
 */
#include "runtime/schedules/ScheduleJson.h"

#include <core/storage/JsonValueText.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace {

QString wrongType(const QString& key, JsonValueText::Kind expected)
{
    return JsonValueText::notA(key, expected);
}

} // namespace

namespace ScheduleJson {

// An empty string is a present value here, not an absent one.
Field<QString> text(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>{};
    if (!v.isString())
        return std::unexpected(wrongType(key, JsonValueText::Kind::text));
    return v.toString();
}

Field<int> integer(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<int>{};
    // JSON numbers are doubles, so 3.0 is accepted as 3 while 3.5 is refused. The range is tested
    // before the cast because converting a double that does not fit in an int is undefined
    // behaviour.
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::unexpected(wrongType(key, JsonValueText::Kind::integer));
    return int(d);
}

Field<double> number(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<double>{};
    if (!v.isDouble())
        return std::unexpected(wrongType(key, JsonValueText::Kind::number));
    return v.toDouble();
}

Field<bool> flag(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<bool>{};
    if (!v.isBool())
        return std::unexpected(wrongType(key, JsonValueText::Kind::boolean));
    return v.toBool();
}

// One item of another type, a null included, fails the whole list, so no entry loads with part of
// its list silently dropped.
Field<QStringList> texts(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QStringList>{};
    if (!v.isArray())
        return std::unexpected(wrongType(key, JsonValueText::Kind::textList));
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::unexpected(wrongType(key, JsonValueText::Kind::textList));
        out << item.toString();
    }
    return out;
}

Field<QDateTime> date(const QJsonObject& object, const QString& key)
{
    const auto raw = text(object, key);
    // The text reader's error would say that a text was expected, so it is replaced by one asking
    // for a date.
    if (!raw)
        return std::unexpected(wrongType(key, JsonValueText::Kind::date));
    if (!*raw)
        return std::optional<QDateTime>{};
    const auto parsed = parseDate(**raw);
    // The refused text is added to the message, which a value of the wrong JSON type has no text
    // for.
    if (!parsed)
        return std::unexpected(wrongType(key, JsonValueText::Kind::date) + QStringLiteral(": ") + **raw);
    return parsed;
}

Field<QList<QDateTime>> dates(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<QList<QDateTime>>{};
    if (!v.isArray())
        return std::unexpected(wrongType(key, JsonValueText::Kind::dateList));
    QList<QDateTime> out;
    for (const QJsonValue& item : v.toArray()) {
        // A non-text item and an unreadable date end the same way: the whole list is refused.
        const auto parsed = item.isString() ? parseDate(item.toString()) : std::nullopt;
        if (!parsed)
            return std::unexpected(wrongType(key, JsonValueText::Kind::dateList));
        out << *parsed;
    }
    return out;
}

// Follows the same steps as date: absence passes through, and a malformed id is an error rather
// than an absent id, so fromJson does not replace it with a new one.
Field<QUuid> uuid(const QJsonObject& object, const QString& key)
{
    const auto raw = text(object, key);
    if (!raw)
        return std::unexpected(wrongType(key, JsonValueText::Kind::uuid));
    if (!*raw)
        return std::optional<QUuid>{};
    const auto parsed = parseUuid(**raw);
    if (!parsed)
        return std::unexpected(wrongType(key, JsonValueText::Kind::uuid) + QStringLiteral(": ") + **raw);
    return parsed;
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // The anchored pattern must match the whole text, so surrounding spaces or a fraction of a
    // second fail. Group 7 is the Z; groups 8 to 10 are the sign, hours and minutes of an offset.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):(\d{2})))")));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digit counts, so a day such as February 30 or an hour of 25 is
    // refused here.
    if (!day.isValid() || !clock.isValid())
        return std::nullopt;
    int offset = 0;
    // No Z means that the offset groups matched. They admit any two digits, hence the range check.
    if (m.captured(7).isEmpty()) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (m.captured(8) == u"-" ? -1 : 1);
    }
    // The clock reading is first taken as UTC and then moved back by the offset: 09:00:00+09:00
    // has an offset of 32400 seconds and becomes 00:00:00Z.
    return QDateTime(day, clock, Qt::UTC).addSecs(-offset);
}

QString formatDate(const QDateTime& date)
{
    // Whole seconds are cut toward zero, which before 1970 would move the time forward. Taking one
    // more off there rounds down instead: -1500 ms gives -1, then -2, so 23:59:58 on the last day
    // of 1969.
    const qint64 secs = date.toSecsSinceEpoch() - (date.toMSecsSinceEpoch() % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QLatin1Char('Z');
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // QUuid::fromString also takes other spellings, such as one in braces, so the pattern narrows
    // the input to the plain hyphenated form first.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

// This is the spelling ScheduleEntry stores. parseUuid accepts either case, so both spellings read
// back as the same id.
QString upperUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString lowerUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

// The counterpart of texts; an empty list becomes an empty array, not a null.
QJsonValue fromTexts(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace ScheduleJson

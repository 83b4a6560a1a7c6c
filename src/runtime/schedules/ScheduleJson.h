#pragma once
// Reading and writing the fields of schedules.json: a key of the wrong JSON type fails its entry,
// a missing key or a null reads as absent, dates are UTC internet date-times in whole seconds.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <optional>

namespace ScheduleJson {

template <typename T> using Field = std::expected<std::optional<T>, QString>;

Field<QString> text(const QJsonObject& object, const QString& key);
Field<int> integer(const QJsonObject& object, const QString& key);
Field<double> number(const QJsonObject& object, const QString& key);
Field<bool> flag(const QJsonObject& object, const QString& key);
Field<QStringList> texts(const QJsonObject& object, const QString& key);
Field<QDateTime> date(const QJsonObject& object, const QString& key);
Field<QList<QDateTime>> dates(const QJsonObject& object, const QString& key);
Field<QUuid> uuid(const QJsonObject& object, const QString& key);

// "2025-03-01T00:00:00Z" or with an offset such as "+09:00"; a fraction of a second is refused.
std::optional<QDateTime> parseDate(const QString& text);
// UTC, designator Z, the fraction of a second dropped.
QString formatDate(const QDateTime& date);

// Any case, hyphenated, no braces.
std::optional<QUuid> parseUuid(const QString& text);
QString upperUuid(const QUuid& id);
QString lowerUuid(const QUuid& id);

QJsonValue fromTexts(const QStringList& list);

} // namespace ScheduleJson

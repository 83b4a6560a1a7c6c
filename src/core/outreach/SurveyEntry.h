#pragma once
// One entry of the survey feed, a JSON list on the maker's web site.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

struct SurveyEntry {
    QString id;
    QString title;
    QString url;
    std::optional<QString> startDate; // "yyyy-MM-dd", first day shown
    std::optional<QString> endDate;   // "yyyy-MM-dd", last day shown
    std::optional<QString> minVersion;

    bool operator==(const SurveyEntry&) const = default;

    QJsonObject toJson() const;
    // "id", "title" and "url" must be text; an optional key may be missing or null, any other type fails.
    static std::expected<SurveyEntry, QString> fromJson(const QJsonObject& object);
    // The whole feed: a JSON array of entries; one bad entry fails the feed.
    static std::expected<QList<SurveyEntry>, QString> decodeFeed(const QByteArray& json);
};

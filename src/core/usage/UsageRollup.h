#pragma once
// Pure folding of recorded usage events into per-hour counts, and merging of not yet folded events into
// stored totals so a view shows exact counts at any moment.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace UsageRollup {

struct Event {
    QString name;
    QString version; // empty in rows from before versions were kept
    QDateTime at;
    bool operator==(const Event&) const = default;
};

struct Bucket {
    QString hour;
    QString name;
    QString version;
    qint64 count = 0;
    bool operator==(const Bucket&) const = default;
};

// (name or version, count)
using Count = std::pair<QString, qint64>;

// Events with an empty version count under this one.
inline constexpr char16_t unknownVersion[] = u"unknown";

// The version an event counts under: its own, or "unknown" when it has none.
QString versionOrUnknown(const QString& version);
// "yyyy-MM-ddTHH" in UTC; empty for an invalid date.
QString hourKey(const QDateTime& at);
// One bucket per (hour, name, version), ordered by hour, then name, then version.
QList<Bucket> fold(const QList<Event>& events);
// The buckets of hours that ended before the hour of `now`, in their order.
QList<Bucket> closed(const QList<Bucket>& buckets, const QDateTime& now);
// Totals per name: count descending, then name ascending.
QList<Count> merged(const QList<Count>& summary, const QList<Event>& pending);
// Totals per version: count descending, then version ascending.
QList<Count> mergedVersions(const QList<Count>& summary, const QList<Event>& pending);

} // namespace UsageRollup

inline size_t qHash(const UsageRollup::Bucket& b, size_t seed = 0)
{
    return qHashMulti(seed, b.hour, b.name, b.version, b.count);
}

/*
 * Turns events into counts keyed by text and returns them in a fixed order. fold() groups events
 * by hour, name and version, closed() keeps the buckets of finished hours, and the two merged
 * functions add events not yet folded to stored totals. Nothing is shared between calls, and
 * events without a name are left out of both folding and merging.
 */
#include "UsageRollup.h"

#include <QMap>
#include <algorithm>
#include <tuple>

namespace UsageRollup {

namespace {

QList<Count> ordered(const QHash<QString, qint64>& counts)
{
    QList<Count> out;
    out.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.append({it.key(), it.value()});
    // The key breaks ties: a QHash has no fixed order, so equal counts could otherwise change
    // places between calls.
    std::sort(out.begin(), out.end(), [](const Count& a, const Count& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

// Adds the summary pairs (empty keys skipped) and one per pending event with a name, under `keyOf(event)`.
template <typename KeyOf>
QList<Count> mergedBy(const QList<Count>& summary, const QList<Event>& pending, KeyOf keyOf)
{
    QHash<QString, qint64> counts;
    for (const Count& pair : summary) {
        if (!pair.first.isEmpty())
            counts[pair.first] += pair.second;
    }
    for (const Event& e : pending) {
        if (!e.name.isEmpty())
            counts[keyOf(e)] += 1;
    }
    return ordered(counts);
}

} // namespace

QString versionOrUnknown(const QString& version)
{
    return version.isEmpty() ? QString::fromUtf16(unknownVersion) : version;
}

QString hourKey(const QDateTime& at)
{
    if (!at.isValid())
        return {};
    const QDateTime utc = at.toUTC();
    const QDate d = utc.date();
    // Zero-padded to a fixed width, so comparing two keys as text compares their times; closed()
    // relies on this.
    return QString::asprintf("%04d-%02d-%02dT%02d", d.year(), d.month(), d.day(), utc.time().hour());
}

QList<Bucket> fold(const QList<Event>& events)
{
    // QMap orders its keys field by field, which is the order the buckets are given in.
    QMap<std::tuple<QString, QString, QString>, qint64> counts;
    for (const Event& e : events) {
        const QString hour = hourKey(e.at);
        if (hour.isEmpty() || e.name.isEmpty())
            continue;
        ++counts[{hour, e.name, versionOrUnknown(e.version)}];
    }
    QList<Bucket> out;
    out.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const auto& [hour, name, version] = it.key();
        out.append({hour, name, version, it.value()});
    }
    return out;
}

QList<Bucket> closed(const QList<Bucket>& buckets, const QDateTime& now)
{
    const QString current = hourKey(now);
    QList<Bucket> out;
    for (const Bucket& b : buckets) {
        // With now at 14:37 UTC the current key ends in T14: a bucket of T13 is closed, one of T14
        // is not.
        if (!b.hour.isEmpty() && b.hour < current)
            out.append(b);
    }
    return out;
}

QList<Count> merged(const QList<Count>& summary, const QList<Event>& pending)
{
    return mergedBy(summary, pending, [](const Event& e) { return e.name; });
}

QList<Count> mergedVersions(const QList<Count>& summary, const QList<Event>& pending)
{
    // A stored count of 5 for a version and two pending events of it give 7.
    return mergedBy(summary, pending, [](const Event& e) { return versionOrUnknown(e.version); });
}

} // namespace UsageRollup

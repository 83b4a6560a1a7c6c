/*
 * Pins the arithmetic behind the usage counts: events are grouped into buckets by UTC hour, ended
 * hours are told from the running one, and stored counts are joined with events not yet folded.
 * The functions work on the values passed in, with no clock or database involved.
 */
#include <core/usage/UsageRetention.h>
#include <core/usage/UsageRollup.h>

#include "core/UsageTimes.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using UsageRollup::Bucket;
using UsageRollup::Count;
using UsageRollup::Event;

namespace {} // namespace

TEST(UsageRollup, HourKeyIsUtc)
{
    EXPECT_EQ(UsageRollup::hourKey(utc(9, 15)), QStringLiteral("2026-03-01T09"));
    // 01:30 on 2 March at nine hours east is 16:30 UTC on 1 March, so the date changes along with
    // the hour.
    EXPECT_EQ(UsageRollup::hourKey(QDateTime(QDate(2026, 3, 2), QTime(1, 30), QTimeZone(9 * 3600))),
              QStringLiteral("2026-03-01T16"));
    EXPECT_EQ(UsageRollup::hourKey(QDateTime()), QString());
}

TEST(UsageRollup, FoldCountsPerHourNameAndVersionInKeyOrder)
{
    const QString v = QStringLiteral("1.0 (3)");
    const QList<Event> events = {
        {QStringLiteral("message_sent"), v, utc(10, 5)},
        {QStringLiteral("message_sent"), v, utc(9, 10)},
        {QStringLiteral("app_launched"), QString(), utc(9, 59, 59)},
        {QStringLiteral("message_sent"), v, utc(9, 50)},
        {QString(), v, utc(9, 1)},                        // no name: skipped
        {QStringLiteral("message_sent"), v, QDateTime()}, // no hour: skipped
    };
    // Buckets come sorted by hour and then name. An empty version is counted as unknown, and the
    // two 09 message events share one bucket.
    const QList<Bucket> expected = {
        {QStringLiteral("2026-03-01T09"), QStringLiteral("app_launched"), QStringLiteral("unknown"), 1},
        {QStringLiteral("2026-03-01T09"), QStringLiteral("message_sent"), v, 2},
        {QStringLiteral("2026-03-01T10"), QStringLiteral("message_sent"), v, 1},
    };
    EXPECT_EQ(UsageRollup::fold(events), expected);
}

TEST(UsageRollup, ClosedKeepsOnlyEndedHours)
{
    const QList<Bucket> buckets = {
        {QStringLiteral("2026-03-01T09"), QStringLiteral("a"), QStringLiteral("1"), 2},
        {QStringLiteral("2026-03-01T10"), QStringLiteral("a"), QStringLiteral("1"), 1},
        {QStringLiteral("2026-03-01T11"), QStringLiteral("a"), QStringLiteral("1"), 1},
        {QString(), QStringLiteral("a"), QStringLiteral("1"), 1},
    };
    // At 10:30 the 10 hour is still filling and the 11 hour lies ahead. The empty key is refused
    // although it would sort before them.
    EXPECT_EQ(UsageRollup::closed(buckets, utc(10, 30)), QList<Bucket>{buckets[0]});
}

TEST(UsageRollup, CutoffIsTheStartOfTheUtcHour)
{
    EXPECT_EQ(UsageRetention::cutoff(utc(10, 30, 15)), utc(10, 0));
    EXPECT_EQ(UsageRetention::cutoff(utc(10, 0)), utc(10, 0));
    // 10:30 at five hours west is 15:30 UTC, cut down to 15:00.
    EXPECT_EQ(UsageRetention::cutoff(QDateTime(QDate(2026, 3, 1), QTime(10, 30), QTimeZone(-5 * 3600))),
              utc(15, 0));
}

TEST(UsageRollup, MergedOrdersByCountThenText)
{
    // The stored 3 for a and its two pending events make 5, a tie with b that the text decides.
    const QList<Event> pending = {
        {QStringLiteral("a"), QStringLiteral("1.0"), utc(9, 0)},
        {QStringLiteral("a"), QString(), utc(9, 1)},
        {QString(), QStringLiteral("1.0"), utc(9, 2)}, // no name: counted nowhere
    };
    EXPECT_EQ(
        UsageRollup::merged({{QStringLiteral("a"), 3}, {QStringLiteral("b"), 5}, {QString(), 9}}, pending),
        (QList<Count>{{QStringLiteral("a"), 5}, {QStringLiteral("b"), 5}}));
    // A stored count with an empty version is left out, not added to unknown, whose 1 comes from
    // the pending event.
    EXPECT_EQ(UsageRollup::mergedVersions(
                  {{QStringLiteral("1.0"), 2}, {QString(), 7}, {QStringLiteral("0.9"), 1}}, pending),
              (QList<Count>{
                  {QStringLiteral("1.0"), 3}, {QStringLiteral("0.9"), 1}, {QStringLiteral("unknown"), 1}}));
}

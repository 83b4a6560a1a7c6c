/*
 * Exercises how a feature signal becomes a stored event and a once-a-day engagement mark.
 * Recording takes the time from the shared clock, hands a row to the store if one is set, and for
 * certain signals writes the UTC day to the preferences and emits a Qt signal. Clock, store and
 * the signal's sender are process-wide, so the recorder tests use a fixture that installs its own
 * clock and clears both pointers afterwards.
 */
#include <core/prefs/Preferences.h>
#include <core/process/Clock.h>
#include <core/usage/EngagementMarker.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageEventStore.h>
#include <core/usage/UsageRecorder.h>

#include "support/TempHome.h"

#include <QSet>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Keeps what it is given, in order.
class RecordingStore : public UsageEventStore {
public:
    struct Row {
        QString name;
        QDateTime at;
        QString version;
    };
    void record(const QString& name, const QDateTime& at, const QString& version) override
    {
        rows.append({name, at, version});
    }
    QList<Row> rows;
};

// Members are built in the order declared: home has to come before prefs, which takes its path.
// The spy counts from its construction, so signals of earlier tests are not included.
struct RecorderFixture {
    TempHome home;
    Preferences prefs{home.path() + QStringLiteral("/vorn.conf")};
    // Half an hour before midnight UTC, so that a step of 31 minutes reaches 00:01 on the next
    // day.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(23, 30), QTimeZone::utc())};
    QSignalSpy became{&EngagementMarker::center(), &EngagementMarker::becameActiveToday};
    RecorderFixture() { Clock::setInstance(&clock); }
    ~RecorderFixture()
    {
        // The clock dies with this fixture and the store with its test; without the reset a later
        // record would reach destroyed objects.
        Clock::setInstance(nullptr);
        UsageRecorder::setStore(nullptr);
    }
};

} // namespace

TEST(FeatureSignal, TableShape)
{
    // A signal added to the table has to raise both counts. The set catches two signals that share
    // a raw value, which fromRawValue could not tell apart.
    const auto& all = FeatureSignal::allCases();
    ASSERT_EQ(all.size(), 32);
    QSet<QString> names;
    for (const FeatureSignal s : all) {
        names.insert(s.rawValue());
        EXPECT_EQ(FeatureSignal::fromRawValue(s.rawValue()), s);
        EXPECT_FALSE(s.question().isEmpty());
    }
    EXPECT_EQ(names.size(), 32);
    EXPECT_EQ(FeatureSignal::fromRawValue(QStringLiteral("app_launched")), FeatureSignal::appLaunched);
    // The lookup is case-sensitive and gives no value for an unknown name.
    EXPECT_EQ(FeatureSignal::fromRawValue(QStringLiteral("App_Launched")), std::nullopt);
    EXPECT_EQ(FeatureSignal(FeatureSignal::accountSwitched).rawValue(), QStringLiteral("account_switched"));
    EXPECT_EQ(FeatureSignal(FeatureSignal::issueKanbanOpened).question(),
              QStringLiteral("관계 없는 이슈 칸반(ADR 0056 개정 3~5)이 쓰이나?"));

    // Surface boundaries: the last of each run and the first of the next.
    using S = FeatureSignal::Surface;
    const QList<std::pair<FeatureSignal, S>> edges{{FeatureSignal::toolActivityExpanded, S::session},
                                                   {FeatureSignal::issueWindowOpened, S::issues},
                                                   {FeatureSignal::issueOpenedFromChat, S::issues},
                                                   {FeatureSignal::scheduleWindowOpened, S::schedules},
                                                   {FeatureSignal::scheduleRunStarted, S::schedules},
                                                   {FeatureSignal::versionWindowOpened, S::version},
                                                   {FeatureSignal::versionActionUsed, S::version},
                                                   {FeatureSignal::resumePanelOpened, S::composer},
                                                   {FeatureSignal::composerAttachmentAdded, S::composer},
                                                   {FeatureSignal::projectAdded, S::setup},
                                                   {FeatureSignal::accountSwitched, S::setup}};
    for (const auto& [signal, surface] : edges)
        EXPECT_EQ(signal.surface(), surface) << signal.rawValue().toStdString();
    // Joining the labels checks their order as well as their wording.
    QStringList labels;
    for (const S s : S::allCases())
        labels << s.rawValue();
    EXPECT_EQ(labels.join(QLatin1Char('|')),
              QStringLiteral("세션|이슈|반복 작업|형상관리|컴포저·패널|프로젝트·계정"));
}

TEST(UsageRecorder, EngagementIsAnnouncedOncePerUtcDay)
{
    RecorderFixture f;
    UsageRecorder::record(FeatureSignal::messageSent, f.prefs);
    // Still the same UTC day, so no second signal goes out.
    UsageRecorder::record(FeatureSignal::messageSent, f.prefs);
    EXPECT_EQ(f.became.count(), 1);
    EXPECT_EQ(f.prefs.string(EngagementMarker::lastActiveDayKey()), QStringLiteral("2026-03-01"));
    EXPECT_TRUE(EngagementMarker::isActiveToday(f.prefs, QStringLiteral("2026-03-01")));

    f.clock.advanceSeconds(31 * 60); // past midnight UTC
    UsageRecorder::record(FeatureSignal::sessionResumed, f.prefs);
    EXPECT_EQ(f.became.count(), 2);
    EXPECT_EQ(f.prefs.string(EngagementMarker::lastActiveDayKey()), QStringLiteral("2026-03-02"));
}

TEST(UsageRecorder, OnlyFourSignalsMarkEngagement)
{
    RecorderFixture f;
    QStringList marking;
    for (const FeatureSignal s : FeatureSignal::allCases())
        if (UsageRecorder::marksEngagement(s))
            marking << s.rawValue();
    EXPECT_EQ(marking,
              (QStringList{QStringLiteral("session_started"), QStringLiteral("session_resumed"),
                           QStringLiteral("message_sent"), QStringLiteral("issue_handed_to_session")}));
    UsageRecorder::record(FeatureSignal::turnInterrupted, f.prefs);
    // A signal that does not mark leaves the key absent and does not write an empty day.
    EXPECT_FALSE(f.prefs.contains(EngagementMarker::lastActiveDayKey()));
    EXPECT_EQ(f.became.count(), 0);
}

TEST(UsageRecorder, StoresOnlyOnceAStoreIsSetButMarksAlways)
{
    RecorderFixture f;
    RecordingStore store;
    // No store is set yet. The day is marked all the same, but the event is not kept for later:
    // the store set below receives one row, not two.
    UsageRecorder::record(FeatureSignal::issueHandedToSession, f.prefs);
    EXPECT_TRUE(store.rows.isEmpty());
    EXPECT_EQ(f.became.count(), 1);

    UsageRecorder::setStore(&store);
    UsageRecorder::record(FeatureSignal::appLaunched, f.prefs);
    ASSERT_EQ(store.rows.size(), 1);
    EXPECT_EQ(store.rows[0].name, QStringLiteral("app_launched"));
    // The manual clock stands still between the two calls, so the times can be compared for
    // equality.
    EXPECT_EQ(store.rows[0].at, f.clock.now());
    EXPECT_FALSE(store.rows[0].version.isEmpty());
}

TEST(EngagementMarker, EmptyStoredDayIsNotToday)
{
    TempHome home;
    Preferences prefs(home.path() + QStringLiteral("/vorn.conf"));
    // Comparing an empty day with an empty stored day would call them equal, so emptiness has to
    // be ruled out separately, both with the key absent and with an empty string stored.
    EXPECT_FALSE(EngagementMarker::isActiveToday(prefs, QString()));
    prefs.setString(EngagementMarker::lastActiveDayKey(), QString());
    EXPECT_FALSE(EngagementMarker::isActiveToday(prefs, QString()));
    QSignalSpy became(&EngagementMarker::center(), &EngagementMarker::becameActiveToday);
    // With false as the last argument the day is written but no signal goes out.
    EngagementMarker::mark(QStringLiteral("2026-01-01"), prefs, false);
    EXPECT_EQ(became.count(), 0);
    EXPECT_TRUE(EngagementMarker::isActiveToday(prefs, QStringLiteral("2026-01-01")));
}

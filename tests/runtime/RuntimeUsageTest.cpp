/*
 * Drives the usage service of a Runtime end to end: the usage store and its roll-up loop, the
 * usage notice, the daily version ping, the survey poll and the opening of outside addresses. A
 * hand-moved clock and a loopback HTTP server stand in for time and network, and alerts and opened
 * addresses are captured in lists instead of reaching the desktop. A test sets preferences, server
 * answers and the alert answer first, then makes the Runtime, triggers it, and reads back audit
 * lines, recorded requests and the secrets file. Work finishes off the calling thread, so results
 * are awaited, and absence is checked after a short spin.
 */
#include "RuntimeFixture.h"

#include <core/outreach/Survey.h>
#include <core/outreach/VersionPing.h>
#include <core/process/Clock.h>
#include <core/secrets/EnvFileSecretStore.h>
#include <core/usage/EngagementMarker.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageStore.h>

#include "support/LoopbackHttpServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Alert {
    // One call to presentAlert, with its arguments kept as the Runtime passed them.
    QString title;
    QString text;
    QStringList buttons;
};

struct UsageFixture : RuntimeFixture {
    UsageFixture() : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 30), Qt::UTC))
    {
        // The clock is installed for the whole process, so it has to be in place before a Runtime
        // is made and reads the time.
        Clock::setInstance(&clock);
        // These variables are cleared so that the values set in the shell running the tests cannot
        // reach them; a test that wants an address puts it in the preferences.
        home.setEnv(VersionPing::endpointEnvironmentVariable(), std::nullopt);
        home.setEnv(Survey::feedURLEnvironmentVariable(), std::nullopt);
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        // The application version is process-wide too; it is kept here and put back by the
        // destructor, so a test that changes it does not leak into the next.
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(u"1.4.2"_s);
        EXPECT_TRUE(server.listen());
        server.setHandler([this](HttpExchange* exchange) {
            // The request is recorded before it is answered, so once a client has acted on its
            // reply the matching entry is already in the list.
            requests.push_back(exchange->request());
            if (exchange->request().path() == u"/survey.json"_s)
                exchange->respond(200, "application/json", feed);
            else
                exchange->respond(pingStatus, "text/plain", "");
        });
    }
    ~UsageFixture()
    {
        // The Runtime goes first, because it may still use the clock, the server and the lists
        // captured by its callbacks. Only then is the pointer to the clock member withdrawn.
        runtime.reset();
        QCoreApplication::setApplicationVersion(savedVersion);
        Clock::setInstance(nullptr);
    }

    Runtime& makeWithAlerts()
    {
        Runtime& r = make();
        // The returned number is the index of the pressed button, so a test chooses the button by
        // setting the answer beforehand. The alert is appended first, which means its presence
        // does not prove that the answer has been handled yet.
        r.presentAlert = [this](const QString& title, const QString& text, const QStringList& buttons) {
            alerts.append({title, text, buttons});
            return answer;
        };
        r.openExternalURL = [this](const QUrl& url) { opened.append(url.toString()); };
        return r;
    }

    // Works through the preference because the constructor cleared the environment variable. Call
    // it before the ping is asked for; without it no address is configured and nothing is sent.
    void pointPingHere()
    {
        preferences->setString(VersionPing::endpointKey(), server.baseUrl() + u"/api/ingest"_s);
    }

    // Filters the recorded requests down to the ping path and parses each body. A body that is not
    // a JSON object yields an empty object and still counts as a ping.
    QList<QJsonObject> pings() const
    {
        QList<QJsonObject> bodies;
        for (const HttpRequest& request : requests)
            if (request.path() == u"/api/ingest"_s)
                bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    // The secrets file once what was asked is written (off the main thread).
    EnvFileSecretStore secretsFile() const
    {
        // Waiting before the store is created keeps a test from reading the file while a queued
        // write is still under way.
        EXPECT_TRUE(TestWait::stateWritten());
        return EnvFileSecretStore(statePath(u"secrets.env"_s));
    }

    ManualClock clock;
    LoopbackHttpServer server;
    std::vector<HttpRequest> requests;
    // The status given to every request other than the survey feed.
    int pingStatus = 204;
    QByteArray feed = "[]";
    QList<Alert> alerts;
    // Index into the buttons of the next alert; 0 is the first one.
    int answer = 0;
    QStringList opened;
    QString savedVersion;
};

} // namespace

TEST(RuntimeUsage, StartOpensTheStorePrunesForeignNamesAndRollsUpOnItsLoop)
{
    UsageFixture f;
    {
        // The inner scope closes this store before the Runtime opens the same database. It leaves
        // behind one name the current build knows and one it does not.
        UsageStore earlier(UsageStore::defaultURL());
        earlier.record(u"retiredSignal"_s, f.clock.now().addSecs(-7200), u"1.0"_s);
        earlier.record(FeatureSignal(FeatureSignal::appLaunched).rawValue(), f.clock.now().addSecs(-7200),
                       u"1.0"_s);
        // Both records are from 08:30, two hours before the clock's 10:30. Their hour ended at
        // 09:00, so each can be folded, which gives 2.
        ASSERT_EQ(earlier.rollUp(f.clock.now()), 2);
    }
    Runtime& runtime = f.make();
    runtime.start();

    ASSERT_NE(runtime.usageService().usageStore(), nullptr);
    EXPECT_TRUE(runtime.usageService().usageRollupTickRunning());
    // Opening, pruning and the first roll-up run on the store's worker; start() does not wait for them.
    EXPECT_TRUE(TestWait::until([&] {
        // The audit line reports exactly one row cleaned up: the retired name. Waiting for it also
        // ensures that the pruning is over before the snapshot is taken.
        return f.auditLines().contains(u"systemError\tSYS ERR usage store: 알 수 없는 이름 1행 정리"_s);
    }));
    UsageStore::Snapshot snapshot = runtime.usageService().usageStore()->snapshot(std::nullopt, std::nullopt);
    // The launch is recorded at 10:30 and its hour lasts until 11:00, so the first roll-up has to
    // leave it pending.
    EXPECT_EQ(snapshot.pending, 1) << "this launch, waiting for its hour to close";
    for (const auto& count : snapshot.totals)
        EXPECT_NE(count.first, u"retiredSignal"_s);

    // The loop folds the launch once its hour is over; stop() leaves the loop running.
    runtime.stop();
    EXPECT_TRUE(runtime.usageService().usageRollupTickRunning());
    // Restarts the loop with a 20 ms period, since the regular interval of 300,000 ms would hold
    // the test for five minutes.
    runtime.usageService().startUsageRollupTick(std::chrono::milliseconds(20));
    // The clock goes from 10:30 to 11:30, past the end of the launch's hour at 11:00, so the next
    // tick may fold it.
    f.clock.advanceSeconds(3600);
    ASSERT_TRUE(TestWait::until([&] {
        UsageStore* store = runtime.usageService().usageStore();
        return store && store->snapshot(std::nullopt, std::nullopt).pending == 0;
    }));
    snapshot = runtime.usageService().usageStore()->snapshot(std::nullopt, std::nullopt);
    ASSERT_FALSE(snapshot.totals.isEmpty());
    EXPECT_EQ(snapshot.totals.first().first, FeatureSignal(FeatureSignal::appLaunched).rawValue());
    // One launch comes from the earlier store at 08:30 and one from this start at 10:30; the total
    // spans both runs.
    EXPECT_EQ(snapshot.totals.first().second, 2);
    EXPECT_EQ(UsageService::usageRollupInterval, std::chrono::milliseconds(300'000));
}

// What stops the second notice is the flag in the secrets file, not memory: the second Runtime is
// a new object that shares only the fixture's stored state with the first.
TEST(RuntimeUsage, TheUsageNoticeIsShownOnceAndRemembered)
{
    UsageFixture f;
    Runtime& first = f.makeWithAlerts();
    first.start();
    ASSERT_TRUE(TestWait::until([&] { return !f.alerts.isEmpty(); }));
    EXPECT_EQ(f.alerts.first().title, u"사용 기록"_s);
    EXPECT_EQ(f.alerts.first().buttons, QStringList{u"확인"_s});
    EXPECT_TRUE(f.alerts.first().text.startsWith(
        u"Vorn은 어떤 기능을 얼마나 쓰는지 기록합니다. 남는 것은 미리 정해진 32개의 "_s));
    EXPECT_EQ(f.secretsFile().read(u"VORN_TELEMETRY_NOTICE_SHOWN"_s), u"1"_s);

    // The first Runtime is destroyed before the second is made, so the two never work on the same
    // state at once.
    f.runtime.reset();
    Runtime& second = f.makeWithAlerts();
    second.start();
    // There is no event to wait for when nothing should happen, so the loop runs for a while to
    // give an unwanted second alert the chance to show up.
    TestWait::spin(50);
    EXPECT_EQ(f.alerts.size(), 1);
}

// The day's allowance is one ping marked inactive plus one marked active. Each further request on
// the same UTC day must leave the count unchanged.
TEST(RuntimeUsage, OnePingADayAndOneMoreOnTheFirstActiveUse)
{
    UsageFixture f;
    f.pointPingHere();
    Runtime& runtime = f.make();
    // The observation has to be set up before the mark further down; the second ping is triggered
    // by that mark and not by a call from the test.
    runtime.usageService().observeEngagementForVersionPing();

    runtime.usageService().sendVersionPingIfNeeded();
    // The second call comes before the first answer can have been handled, so it shows that a ping
    // under way already uses up the day.
    runtime.usageService().sendVersionPingIfNeeded();
    ASSERT_TRUE(TestWait::until([&] { return f.auditLines().size() == 1; }));
    TestWait::spin(50);
    ASSERT_EQ(f.pings().size(), 1);
    const QJsonObject body = f.pings().first();
    // The full key list is compared, so adding a field to the ping breaks this test on purpose:
    // what leaves the machine is fixed here.
    EXPECT_EQ(body.keys(), (QStringList{u"active"_s, u"arch"_s, u"channel"_s, u"install_id"_s,
                                        u"os_version"_s, u"version"_s}));
    EXPECT_EQ(body.value(u"active"_s).toString(), u"false"_s);
    EXPECT_EQ(body.value(u"channel"_s).toString(), u"release"_s);
    EXPECT_EQ(body.value(u"version"_s).toString(), u"1.4.2"_s);
    EXPECT_TRUE(VersionPing::isUUID(body.value(u"install_id"_s).toString()));
    EXPECT_EQ(f.requests.front().header("content-type"), "application/json");
    EXPECT_EQ(f.auditLines().first(), u"info\tversion ping sent (204) — active=false"_s);

    // The first engaging action of the day announces itself; the controller pings once more.
    EngagementMarker::mark(VersionPing::utcDay(f.clock.now()), *f.preferences, true);
    ASSERT_TRUE(TestWait::until([&] { return f.pings().size() == 2; }));
    EXPECT_EQ(f.pings().last().value(u"active"_s).toString(), u"true"_s);
    // With the active ping sent, the day is complete: asking again sends no third one.
    runtime.usageService().sendVersionPingIfNeeded();
    TestWait::spin(100);
    EXPECT_EQ(f.pings().size(), 2);

    // The next UTC day starts over.
    f.clock.advanceSeconds(24 * 3600);
    // The clock now reads 10:30 on 3 March, a new UTC day, so a plain request is enough for the
    // third ping.
    runtime.usageService().sendVersionPingIfNeeded();
    ASSERT_TRUE(TestWait::until([&] { return f.pings().size() == 3; }));
    EXPECT_EQ(f.pings().last().value(u"install_id"_s), body.value(u"install_id"_s)) << "one install id";
}

// When the day is already marked as active before the first ping, that ping carries active=true at
// once and there is nothing left to announce later.
TEST(RuntimeUsage, AFirstPingAfterActiveUseIsTheOnlyOneThatDay)
{
    UsageFixture f;
    f.pointPingHere();
    // The mark is written to the preferences before the Runtime exists, as if left by an earlier
    // run on the same day.
    EngagementMarker::mark(VersionPing::utcDay(f.clock.now()), *f.preferences, false);
    Runtime& runtime = f.make();
    runtime.usageService().sendVersionPingIfNeeded();
    ASSERT_TRUE(TestWait::until([&] { return f.pings().size() == 1; }));
    runtime.usageService().sendVersionPingIfNeeded();
    TestWait::spin(100);
    EXPECT_EQ(f.pings().size(), 1);
    EXPECT_EQ(f.pings().first().value(u"active"_s).toString(), u"true"_s);
}

TEST(RuntimeUsage, PingAnswersAndRefusals)
{
    struct Case {
        const char* name;
        QString version;
        int status;
        int pings;
        QString audit;
    };
    // Each case gives the version, the server's status, the expected number of pings and the
    // expected first audit line. The last one has a version that does not fit the ping, so no
    // request is made although the server would answer 204.
    const Case cases[] = {
        {"rejected", u"1.4.2"_s, 500, 1,
         u"systemError\tSYS ERR version ping rejected (HTTP 500) — 127.0.0.1"_s},
        {"accepted", u"1.4.2"_s, 200, 1, u"info\tversion ping sent (200) — active=false"_s},
        {"invalid version", u"1.4.2; rm -rf"_s, 204, 0, QString()},
    };
    for (const Case& c : cases) {
        UsageFixture f;
        f.pointPingHere();
        f.pingStatus = c.status;
        // Replaces the version set by the fixture; it must be done after the fixture is
        // constructed and before the ping is built.
        QCoreApplication::setApplicationVersion(c.version);
        Runtime& runtime = f.make();
        runtime.usageService().sendVersionPingIfNeeded();
        if (c.pings > 0)
            ASSERT_TRUE(TestWait::until([&] { return !f.auditLines().isEmpty(); })) << c.name;
        else
            TestWait::spin(100);
        EXPECT_EQ(int(f.pings().size()), c.pings) << c.name;
        // value(0) gives an empty string when there is no line at all, which is what the case
        // without a ping expects.
        EXPECT_EQ(f.auditLines().value(0), c.audit) << c.name;
        // The attempt is recorded as soon as a ping goes out, even if it is answered with 500, so
        // a refusal also uses up the day.
        EXPECT_EQ(f.preferences->contains(u"drovik.versionPing.lastAttemptDay"_s), c.pings > 0)
            << c.name << ": a ping that cannot be built records no attempt";
    }
}

// Without an address neither the start nor a direct request contacts the server, and no attempt
// day is stored, so the day is still free if an address is set later.
TEST(RuntimeUsage, NoEndpointNoTraffic)
{
    UsageFixture f;
    Runtime& runtime = f.make();
    runtime.start();
    runtime.usageService().sendVersionPingIfNeeded();
    TestWait::spin(100);
    EXPECT_TRUE(f.requests.empty());
    EXPECT_FALSE(f.preferences->contains(u"drovik.versionPing.lastAttemptDay"_s));
}

TEST(RuntimeUsage, ASurveyTakenNowOpensAndIsNeverOfferedAgain)
{
    UsageFixture f;
    f.preferences->setString(Survey::feedURLKey(), f.server.baseUrl() + u"/survey.json"_s);
    f.feed = R"([{"id":"c","title":"","url":"https://forms.gle/abc"}])";
    // Two surveys are already marked as seen, deliberately out of order, so that the list written
    // later shows both merging and sorting: "b,a" plus "c" becomes "a,b,c".
    ASSERT_TRUE(f.secretsFile().upsert(u"VORN_SURVEYS_SEEN"_s, u"b,a"_s));
    ASSERT_TRUE(TestWait::stateWritten());
    Runtime& runtime = f.makeWithAlerts();
    f.answer = 0;

    runtime.usageService().pollSurveyIfConfigured();
    ASSERT_TRUE(TestWait::until([&] { return !f.alerts.isEmpty(); }));
    // The feed gives an empty title, so the alert falls back to the general one.
    EXPECT_EQ(f.alerts.first().title, u"Vorn 설문"_s);
    EXPECT_EQ(f.alerts.first().buttons, (QStringList{u"지금 참여"_s, u"나중에"_s, u"다시 안 보기"_s}));
    EXPECT_EQ(f.opened, QStringList{u"https://forms.gle/abc"_s});
    EXPECT_EQ(f.secretsFile().read(u"VORN_SURVEYS_SEEN"_s), u"a,b,c"_s);

    // The feed still offers "c", but its id is now among the seen ones, so the poll ends without
    // an alert.
    runtime.usageService().pollSurveyIfConfigured();
    TestWait::spin(150);
    EXPECT_EQ(f.alerts.size(), 1);
}

TEST(RuntimeUsage, ASurveyPutOffComesBackAndABadFeedIsAudited)
{
    UsageFixture f;
    f.preferences->setString(Survey::feedURLKey(), f.server.baseUrl() + u"/survey.json"_s);
    f.feed = R"([{"id":"s1","title":"짧은 설문","url":"https://tally.so/r/x"}])";
    Runtime& runtime = f.makeWithAlerts();
    // Index 1 is the "later" button. It must neither open the address nor mark the survey as seen,
    // which is why the next poll offers it again.
    f.answer = 1;
    runtime.usageService().pollSurveyIfConfigured();
    ASSERT_TRUE(TestWait::until([&] { return f.alerts.size() == 1; }));
    runtime.usageService().pollSurveyIfConfigured();
    ASSERT_TRUE(TestWait::until([&] { return f.alerts.size() == 2; }));
    EXPECT_EQ(f.alerts.last().title, u"짧은 설문"_s);
    EXPECT_TRUE(f.opened.isEmpty());
    EXPECT_EQ(f.secretsFile().read(u"VORN_SURVEYS_SEEN"_s), std::nullopt);

    // Valid JSON of the wrong shape: the feed has to be a list. The poll is skipped with an info
    // line rather than a system error.
    f.feed = R"({"not":"a list"})";
    runtime.usageService().pollSurveyIfConfigured();
    ASSERT_TRUE(TestWait::until([&] { return !f.auditLines().isEmpty(); }));
    EXPECT_TRUE(f.auditLines().first().startsWith(u"info\tsurvey poll skipped: "_s));
}

TEST(RuntimeUsage, OnlyAllowListedAddressesAreOpened)
{
    UsageFixture f;
    Runtime& runtime = f.makeWithAlerts();
    // Three different reasons to refuse: an allowed host without https, an allowed host name that
    // appears only in the path of another host, and a local file.
    const QString refused[] = {u"http://forms.gle/abc"_s, u"https://evil.example/forms.gle"_s,
                               u"file:///etc/passwd"_s};
    for (const QString& address : refused)
        runtime.usageService().openVetted(address);
    EXPECT_TRUE(f.opened.isEmpty());
    ASSERT_EQ(f.auditLines().size(), 3);
    EXPECT_EQ(f.auditLines().first(),
              u"systemError\tSYS ERR 차단: allowlist 밖 URL 열기 시도 — http://forms.gle/abc"_s);
}

TEST(RuntimeUsage, AStoreThatCannotOpenIsReportedOncePerFailure)
{
    UsageFixture f;
    // A folder where the database file should be: the store cannot open it.
    QDir().mkpath(UsageStore::defaultURL() + u"/blocked"_s);
    Runtime& runtime = f.make();
    runtime.start();
    ASSERT_NE(runtime.usageService().usageStore(), nullptr) << "installed all the same";
    // Together with the work queued by the start, these calls make the same failure happen several
    // times, which is what the single report is measured against.
    runtime.usageService().rollUpUsage();
    runtime.usageService().rollUpUsage();
    // Both roll-ups ran on the store's worker; their answers then reach the main thread.
    // Shared: the worker may answer after a failed wait has left this scope.
    const auto idle = std::make_shared<std::atomic<bool>>(false);
    // The callback is queued behind the roll-ups, so once it has run they have finished on the
    // worker. It says nothing about their reports, which still have to cross to the main thread
    // and are awaited separately.
    runtime.usageService().usageStore()->afterQueued([idle] { *idle = true; });
    ASSERT_TRUE(TestWait::until([&] { return idle->load(); }));

    const auto count = [&](const QString& prefix) {
        const QStringList lines = f.auditLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const QString& l) { return l.startsWith(prefix); });
    };
    ASSERT_TRUE(TestWait::until([&] {
        return count(u"systemError\tSYS ERR usage store: "_s) > 0 &&
               count(u"systemError\tSYS ERR usage rollup: "_s) > 0;
    })) << f.auditLines().join(u'\n').toStdString();
    // A second report of either would come meanwhile.
    TestWait::spin(100);
    EXPECT_EQ(count(u"systemError\tSYS ERR usage store: "_s), 1);
    EXPECT_EQ(count(u"systemError\tSYS ERR usage rollup: "_s), 1)
        << "the same failure count is reported once";
}

TEST(RuntimeUsage, TheUsageNoticeSaysWhereTheStatisticsAreOnThisDesktop)
{
    const struct {
        const char* name;
        std::function<bool()> trayAvailable;
        QString where;
    } cases[] = {
        {"no answer installed", {}, u"트레이 메뉴의 \"내 사용 통계\""_s},
        {"a tray", [] { return true; }, u"트레이 메뉴의 \"내 사용 통계\""_s},
        {"no tray", [] { return false; }, u"메인 창 툴바 오른쪽 \"앱 메뉴\"(⋯)의 \"내 사용 통계\""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsageFixture f;
        Runtime& runtime = f.makeWithAlerts();
        runtime.trayAvailable = c.trayAvailable;
        runtime.start();
        ASSERT_TRUE(TestWait::until([&] { return !f.alerts.isEmpty(); }));
        EXPECT_TRUE(f.alerts.first().text.contains(c.where)) << f.alerts.first().text.toStdString();
        // Compares presence on both sides: without a tray the notice must not mention one
        // anywhere, not just name the right place as well.
        EXPECT_EQ(f.alerts.first().text.contains(u"트레이"_s), c.where.contains(u"트레이"_s));
    }
}

// The controller never makes the window wait: a login shell that takes 3 s to name the CLI, a 50 MiB
// transcript and a usage database with a large backlog are dealt with off the main thread, no event on the
// main thread does more than a moment's work meanwhile (its own CPU time, which a loaded machine does not
// stretch), and each still gives its result.

#include "RuntimeFixture.h"

#include <agent/cli/ClaudeCLI.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ResumableSession.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageStore.h>

#include "support/FakeClaude.h"
#include "support/LoopWorkProbe.h"
#include "support/SlowLoginShell.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kShellDelayMs = 3000;
// The shell's delay comes first; the wait beyond it is only a bound for a shell that never answers.
constexpr int kShellAnswersWithinMs = kShellDelayMs + TestWait::childTimeoutMs;
// The most CPU time one event on the main thread may take, in the sanitizer build.
constexpr qint64 kLongestWorkMs = 500;

const QStringList kUsageReport = {u"out Current session: 12% used · resets Oct 9 at 3pm"_s};

QByteArray userLine(const QString& text)
{
    return QJsonDocument(
               QJsonObject{{u"type"_s, u"user"_s},
                           {u"message"_s, QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, text}}}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

QByteArray assistantLine(const QString& text)
{
    const QJsonArray content{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}};
    return QJsonDocument(
               QJsonObject{{u"type"_s, u"assistant"_s},
                           {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// A transcript of about `bytes`: the first question, long answers, and a last question with its answer.
QString writeTranscript(const TempHome& home, const QString& name, qint64 bytes)
{
    const QString path = home.writeFile(u".claude/projects/-p/"_s + name + u".jsonl"_s, {});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    file.write(userLine(u"login fails"_s));
    const QByteArray filler = assistantLine(QString(64 * 1024, u'x'));
    while (file.size() < bytes)
        file.write(filler);
    file.write(userLine(u"latest question"_s));
    file.write(assistantLine(u"latest answer"_s));
    return path;
}

} // namespace

TEST(RuntimeResponsiveness, StartAndTheAccountStatusKeepTheLoopTurningWhileTheShellNamesTheCli)
{
    RuntimeFixture f;
    FakeClaude fake(f.home);
    fake.setScript(kUsageReport);
    const QString shell = SlowLoginShell::write(f.home, fake.executable(), kShellDelayMs);
    f.writeState(u"documents/2024/plan.md"_s, "old plan");
    Runtime& runtime = f.make();
    // Where the shell is waited for: a wait on the main thread does no work there, so it is asked.
    const auto lookedUpOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    runtime.accountService().claudeExecutableLookup = [shell, lookedUpOn] {
        lookedUpOn->store(QThread::currentThread());
        return ClaudeCLI::resolve({}, shell, kShellAnswersWithinMs);
    };
    QSignalSpy answered(&runtime.accountService(), &AccountService::claudeInstalledChanged);
    LoopWorkProbe probe;
    QElapsedTimer clock;
    clock.start();

    const qint64 before = LoopWorkProbe::threadCpuUs();
    runtime.start();
    // The status views ask at once and get the pending state, not a wait.
    EXPECT_TRUE(runtime.accountService().claudeLookupPending());
    EXPECT_FALSE(runtime.accountService().isClaudeInstalled());
    EXPECT_FALSE(runtime.accountService().activeAccountNeedsLogin());
    runtime.accountService().refreshRateLimitFromAPI();
    EXPECT_TRUE(runtime.accountService().rateLimitFetching());
    EXPECT_LT((LoopWorkProbe::threadCpuUs() - before) / 1000, kLongestWorkMs);

    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().claudeLookupPending(); },
                                kShellAnswersWithinMs));
    EXPECT_GE(clock.elapsed(), kShellDelayMs - 200) << "the shell was not asked";
    EXPECT_TRUE(runtime.accountService().isClaudeInstalled());
    EXPECT_EQ(answered.count(), 1);
    ASSERT_TRUE(TestWait::until([&] { return !runtime.accountService().rateLimitFetching(); }));
    ASSERT_TRUE(runtime.accountService().rateLimit());
    EXPECT_DOUBLE_EQ(runtime.accountService().rateLimit()->windows.first().utilization, 0.12);
    EXPECT_EQ(fake.runCount(), 1);
    EXPECT_EQ(runtime.documentBoxNoticePath(), f.statePath(u"documents"_s));
    EXPECT_NE(lookedUpOn->load(), nullptr);
    EXPECT_NE(lookedUpOn->load(), QThread::currentThread()) << "the main thread waited for the shell";
    // A main thread kept busy through the lookup would work for the shell's whole delay. The events that
    // start the usage report fork the test program, whose mappings the sanitizers make large: on a busy
    // machine the kernel's share of a fork has come to more than half a second.
    EXPECT_LT(probe.longestMs(), kShellDelayMs / 2) << probe.describe().toStdString();
}

TEST(RuntimeResponsiveness, ResumingAnUntitledSessionReadsItsTranscriptOffTheMainThread)
{
    struct Case {
        const char* name;
        qint64 bytes;
        // Over the read limit only the newest part is read, and the title comes from there.
        QString title;
    };
    const Case cases[] = {
        {"a 50 MiB transcript", 50LL << 20, u"latest question"_s},
        {"a transcript just under the read limit", 7LL << 20, u"login fails"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeFixture f;
        const ProjectCatalogEntry project{u"app"_s, f.home.path() + u"/p"_s, {}, std::nullopt};
        QDir().mkpath(project.path);
        f.writeState(u"projects.json"_s, QJsonDocument(QJsonArray{project.toJson()}).toJson());
        Runtime& runtime = f.make();
        runtime.start();
        const QString id = u"0f1e2d3c-aaaa-4bbb-8ccc-123456789abc"_s;
        const ResumableSession resumable{id,
                                         project.path,
                                         project.alias,
                                         AgentSessionStore::untitledResumeTitle(),
                                         QDateTime(),
                                         writeTranscript(f.home, id, c.bytes)};
        LoopWorkProbe probe;

        QFuture<ProjectChat*> opened = runtime.projectService().resumeSession(resumable);
        // Only a bound for a hung read: the main thread's work is what this test measures, and a loaded
        // machine under the sanitizers may take long over the read itself.
        ASSERT_TRUE(TestWait::until([&] { return opened.isFinished(); }, 120000));
        ProjectChat* session = opened.result();
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->title(), c.title);
        EXPECT_EQ(session->messages().last().text, u"latest answer"_s);
        EXPECT_LT(probe.longestMs(), kLongestWorkMs) << probe.describe().toStdString();

        // Opening it again only renames an untitled tab, also off the main thread.
        session->setTitle(AgentSessionStore::untitledResumeTitle());
        LoopWorkProbe again;
        const qint64 before = LoopWorkProbe::threadCpuUs();
        EXPECT_EQ(runtime.projectService().resumeSession(resumable).result(), session);
        EXPECT_LT((LoopWorkProbe::threadCpuUs() - before) / 1000, kLongestWorkMs);
        ASSERT_TRUE(
            TestWait::until([&] { return session->title() != AgentSessionStore::untitledResumeTitle(); }));
        EXPECT_EQ(session->title(), c.title);
        EXPECT_LT(again.longestMs(), kLongestWorkMs) << again.describe().toStdString();
    }
}

TEST(RuntimeResponsiveness, StartWithALargeUsageBacklogKeepsTheLoopTurning)
{
    RuntimeFixture f;
    const QString path = UsageStore::defaultURL();
    {
        UsageStore schema(path);
    }
    // Events of closed hours that were never folded, every other one of a name no longer recorded, and
    // hours already folded for that name.
    constexpr int kEvents = 400'000;
    constexpr int kRetiredHours = 500;
    const QString launched = FeatureSignal(FeatureSignal::appLaunched).rawValue();
    const qint64 twoDaysAgo = QDateTime::currentSecsSinceEpoch() - 2 * 86400;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QString events =
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        u"INSERT INTO events (name, version, at) SELECT CASE i %% 2 WHEN 0 THEN '%2' ELSE 'retiredSignal' "
        u"END, '1.0', %3 + i %% 7200 FROM n"_s.arg(kEvents)
            .arg(launched)
            .arg(twoDaysAgo);
    const QString hours =
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        u"INSERT INTO hourly (hour, name, version, count) SELECT strftime('%%Y-%%m-%%dT%%H', %2 - i * 3600, "
        u"'unixepoch'), 'retiredSignal', '1.0', 3 FROM n"_s.arg(kRetiredHours)
            .arg(twoDaysAgo);
    for (const QString& sql : {events, hours})
        EXPECT_EQ(sqlite3_exec(db, QString(sql).replace(u"%%"_s, u"%"_s).toUtf8().constData(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    sqlite3_close(db);

    Runtime& runtime = f.make();
    LoopWorkProbe probe;
    const qint64 before = LoopWorkProbe::threadCpuUs();
    runtime.start();
    ASSERT_NE(runtime.usageService().usageStore(), nullptr) << "the recorder has its store at once";
    EXPECT_LT((LoopWorkProbe::threadCpuUs() - before) / 1000, kLongestWorkMs);
    // Shared: the worker may answer after a failed wait has left this scope.
    const auto idle = std::make_shared<std::atomic<bool>>(false);
    runtime.usageService().usageStore()->afterQueued([idle] { *idle = true; });

    // Only a bound for work that never ends: the main thread's share of it is what is measured.
    ASSERT_TRUE(TestWait::until([&] { return idle->load(); }));
    // What the store's answers set off on the main thread is measured too: the pruning's report is one of
    // them, and the rest come meanwhile.
    EXPECT_TRUE(TestWait::until([&] {
        return f.auditLines().contains(u"systemError\tSYS ERR usage store: 알 수 없는 이름 "_s +
                                       QString::number(kRetiredHours) + u"행 정리"_s);
    })) << f.auditLines().join(u'\n').toStdString();
    TestWait::spin(100);
    EXPECT_LT(probe.longestMs(), kLongestWorkMs) << probe.describe().toStdString();
    const UsageStore::Snapshot snapshot =
        runtime.usageService().usageStore()->snapshot(std::nullopt, std::nullopt);
    ASSERT_EQ(snapshot.totals.size(), 1);
    EXPECT_EQ(snapshot.totals[0], (UsageRollup::Count{launched, kEvents / 2 + 1}));
    EXPECT_EQ(snapshot.pending, 1) << "this launch, waiting for its hour to close";
}

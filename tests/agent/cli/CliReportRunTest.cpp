// Report runs of the CLI against the stand-in: output, failures, the watchdog and the null input.

#include <agent/cli/CliReportRun.h>

#include "agent/QtPrinters.h"
#include "support/ClockGuard.h"
#include "support/FakeClaude.h"
#include "support/ProcessEnded.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

struct ReportRunTest : ::testing::Test {
    // The watchdog reads this clock. Held still, a child that a busy runner keeps from a processor for
    // twenty seconds is not taken for one that hangs; the watchdog's own tests move it.
    ClockGuard time;
    TempHome home;
    FakeClaude fake{home};

    CliReportRun::Request request(const QStringList& args = {u"-p"_s, u"/context"_s}) const
    {
        return {fake.executable(), args,
                QMap<QString, QString>{{u"FAKE_CLAUDE_HOME"_s, fake.recordRoot()}, {u"MARKER"_s, u"m 1"_s}},
                home.path()};
    }

    // After a missed deadline the expectation has already failed, and a launch failure is returned
    // because result() would block on an unfinished future. Not for a cancelled future, which is
    // finished but holds no result to read.
    static CliReportRun::Result wait(QFuture<CliReportRun::Result> future,
                                     int timeoutMs = TestWait::childTimeoutMs)
    {
        EXPECT_TRUE(TestWait::until([&] { return future.isFinished(); }, timeoutMs));
        return future.isFinished() ? future.result() : std::unexpected(CliReportRun::Failure::launch);
    }
};

} // namespace

TEST_F(ReportRunTest, ReturnsTheOutputOfAChildRunWithExactlyTheGivenEnvironment)
{
    fake.setScript({u"out first line"_s, u"out {\"is_error\":false}"_s});
    const auto result = wait(CliReportRun::start(request()));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, u"first line\n{\"is_error\":false}\n"_s);
    EXPECT_EQ(fake.args(1), (QStringList{u"-p"_s, u"/context"_s}));
    const QJsonObject env = fake.env(1);
    EXPECT_EQ(env.value(u"MARKER"_s).toString(), u"m 1"_s);
    EXPECT_FALSE(env.contains(u"PATH"_s)) << "the application's own environment leaked into the child";
    // Compared in canonical form, since the temporary folder may be reached through a link.
    EXPECT_EQ(QFileInfo(fake.cwd(1)).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
}

TEST_F(ReportRunTest, StandardInputIsTheNullDevice)
{
    // The sleep keeps the child alive while its descriptor is looked up: the entry under /proc
    // goes away with the process.
    fake.setScript({u"sleep 1500"_s, u"out done"_s});
    auto future = CliReportRun::start(request());
    ASSERT_TRUE(TestWait::until([&] { return fake.pid(1) > 0; }));
    const QString input = QFile::symLinkTarget(u"/proc/%1/fd/0"_s.arg(fake.pid(1)));
    EXPECT_EQ(input, u"/dev/null"_s);
    EXPECT_EQ(wait(future), u"done\n"_s);
    EXPECT_TRUE(fake.stdinEnded(1));
}

TEST_F(ReportRunTest, QuickFailureWithoutOutputIsAFailureNotATimeOut)
{
    // An exit status of 1 with nothing printed is reported as failed, and at once, without the
    // watchdog's limit having to pass.
    fake.setScript({u"exit 1"_s});
    EXPECT_EQ(wait(CliReportRun::start(request())), std::unexpected(CliReportRun::Failure::failed));
}

TEST_F(ReportRunTest, FailureWithOutputStillHandsTheOutputOn)
{
    // Output outweighs the exit status: the same status 1 as in the test above now gives a result
    // instead of a failure.
    fake.setScript({u"out {\"result\":\"x\"}"_s, u"exit 1"_s});
    EXPECT_EQ(wait(CliReportRun::start(request())), u"{\"result\":\"x\"}\n"_s);
}

TEST_F(ReportRunTest, WatchdogEndsAChildStillRunningAfterTwentySecondsOfTheSleepProofClock)
{
    fake.setScript({u"sleep 60000"_s});
    auto future = CliReportRun::start(request());
    ASSERT_TRUE(TestWait::until([&] { return fake.pid(1) > 0; }));
    // Stops one second short of the limit, then lets several polls go by in real time so that the
    // watchdog has looked at this value. The second step lands exactly on the limit, which is
    // enough to end the child.
    time.clock.advanceMillis(CliReportRun::kWatchdogMs - 1000);
    TestWait::spin(3 * CliReportRun::kWatchdogPollMs);
    EXPECT_FALSE(future.isFinished());
    time.clock.advanceMillis(1000);
    EXPECT_EQ(wait(future), std::unexpected(CliReportRun::Failure::timedOut));
    EXPECT_TRUE(fake.terminated(1));
}

// The application ends while a run's child still runs (a folder that does not answer, say): the run goes
// with it, and whoever waits on its future is told it was cancelled rather than waiting for good.
TEST_F(ReportRunTest, ARunThatGoesWithTheApplicationCancelsItsFuture)
{
    fake.setScript({u"sleep 60000"_s});
    QFuture<CliReportRun::Result> future = CliReportRun::start(request());
    ASSERT_TRUE(TestWait::until([&] { return fake.pid(1) > 0; }, TestWait::childTimeoutMs));
    // Runs are children of the application object, which deletes its children when it goes.
    // Deleting the run by hand does the same to it while the test carries on.
    const QList<CliReportRun*> runs = QCoreApplication::instance()->findChildren<CliReportRun*>();
    ASSERT_EQ(runs.size(), 1);
    delete runs.first();
    // Checked without waiting, because the future has to be settled by the time the run's
    // destructor returns. The child is another process, so its end is waited for.
    EXPECT_TRUE(future.isFinished());
    EXPECT_TRUE(future.isCanceled());
    EXPECT_TRUE(TestWait::until([&] { return fake.terminated(1); }, TestWait::childTimeoutMs));
}

// However a run is ended before its CLI is done (the watchdog, or the application going), what the CLI
// started in the background ends with it.
TEST_F(ReportRunTest, WhatTheCliStartedEndsWithTheRun)
{
    enum class End { watchdog, applicationGoes };
    for (const End end : {End::watchdog, End::applicationGoes}) {
        SCOPED_TRACE(end == End::watchdog ? "watchdog" : "application goes");
        const TempHome caseHome;
        FakeClaude cli{caseHome};
        // The helper would sleep for ten minutes, far beyond the deadline below, so if it is gone
        // in time something ended it.
        cli.setScript({u"spawn sleep 600"_s, u"sleep 60000"_s});
        QFuture<CliReportRun::Result> future =
            CliReportRun::start({cli.executable(),
                                 {u"-p"_s, u"/context"_s},
                                 {{u"FAKE_CLAUDE_HOME"_s, cli.recordRoot()}},
                                 caseHome.path()});
        ASSERT_TRUE(TestWait::until([&] { return cli.spawned(1).size() == 1; }, TestWait::childTimeoutMs));
        const qint64 helper = cli.spawned(1).first();
        if (end == End::watchdog) {
            time.clock.advanceMillis(CliReportRun::kWatchdogMs);
            EXPECT_EQ(wait(future), std::unexpected(CliReportRun::Failure::timedOut));
        } else {
            const QList<CliReportRun*> runs = QCoreApplication::instance()->findChildren<CliReportRun*>();
            ASSERT_EQ(runs.size(), 1);
            delete runs.first();
        }
        EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(helper); }, TestWait::childTimeoutMs));
        // After a failed check the helper is ended here, so that it does not outlive the test.
        if (!TestProcess::ended(helper))
            ::kill(pid_t(helper), SIGKILL);
    }
}

TEST_F(ReportRunTest, NoExecutableStartsNothing)
{
    auto r = request();
    // An absent path is answered with its own failure, and the run count shows that no process was
    // tried.
    r.executable.reset();
    EXPECT_EQ(wait(CliReportRun::start(r)), std::unexpected(CliReportRun::Failure::notInstalled));
    EXPECT_EQ(fake.runCount(), 0);
}

TEST_F(ReportRunTest, ExecutableThatCannotStartIsALaunchFailure)
{
    auto r = request();
    // The file exists but is no program, so the failure comes from starting it and differs from
    // the one for an absent path.
    r.executable = home.writeFile(u"not-a-program"_s, "plain text\n");
    EXPECT_EQ(wait(CliReportRun::start(r)), std::unexpected(CliReportRun::Failure::launch));
}

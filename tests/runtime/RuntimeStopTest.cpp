#include "RuntimeFixture.h"

#include <agent/session/ProjectChat.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <core/usage/UsageStore.h>

#include "support/FakeClaude.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sessions of one project whose `claude` is the scripted stand-in that listens until it is ended.
struct SessionsFixture : RuntimeFixture {
    SessionsFixture() : fake(home)
    {
        fake.setScript({u"wait never"_s});
        project = {u"proj"_s, home.path() + u"/proj"_s, {}, std::nullopt};
        QDir().mkpath(project.path);
    }

    ProjectChat* open(Runtime& runtime)
    {
        ProjectChat* chat = runtime.agentStore()->newSession(project, false, ClaudeProjectSettings{});
        const QString executable = fake.executable();
        chat->locateExecutable = [executable] { return std::optional<QString>(executable); };
        return chat;
    }

    FakeClaude fake;
    ProjectCatalogEntry project;
};

} // namespace

TEST(RuntimeStop, TerminatesRunningAgentChildrenAndCountsThem)
{
    SessionsFixture f;
    Runtime& runtime = f.make();
    runtime.start();
    ProjectChat* first = f.open(runtime);
    ProjectChat* idle = f.open(runtime);
    ProjectChat* second = f.open(runtime);
    first->send(u"one"_s);
    second->send(u"two"_s);
    ASSERT_TRUE(TestWait::until(
        [&] { return f.fake.stdinLines(1).size() == 1 && f.fake.stdinLines(2).size() == 1; }));
    ASSERT_EQ(idle->process(), nullptr);

    runtime.stop();

    ASSERT_TRUE(TestWait::until([&] { return f.fake.ended(1) && f.fake.ended(2); }));
    EXPECT_EQ(f.fake.runCount(), 2);
    EXPECT_EQ(f.auditLines().last(), u"info\tterminated 2 child agent process(es) at shutdown"_s);
    // The sessions stay open; only their children ended.
    EXPECT_EQ(runtime.agentStore()->sessions().size(), 3);
}

TEST(RuntimeStop, ChildrenThatAlreadyEndedAreNotCounted)
{
    SessionsFixture f;
    f.fake.setScript({u"exit 0"_s});
    Runtime& runtime = f.make();
    runtime.start();
    ProjectChat* chat = f.open(runtime);
    chat->send(u"one"_s);
    ASSERT_TRUE(TestWait::until([&] { return f.fake.exitCode(1).has_value() && !chat->isRunning(); }));

    runtime.stop();

    EXPECT_EQ(f.auditLines(), RuntimeFixture::plainStartLines());
}

// A quit before the first frame: the CLI lookup and the usage database's opening that waited for it never
// run, yet what was recorded meanwhile reaches the database when the controller goes.
TEST(RuntimeStop, StartUpWorkHeldForTheFirstFrameDoesNotRunAfterAStop)
{
    SessionsFixture f;
    Runtime& runtime = f.make();
    std::atomic<int> lookups = 0;
    runtime.accountService().claudeExecutableLookup = [&lookups, executable = f.fake.executable()] {
        ++lookups;
        return std::optional<QString>(executable);
    };
    runtime.holdStartupWork();
    runtime.start();
    TestWait::spin(50);
    ASSERT_NE(runtime.usageService().usageStore(), nullptr);
    UsageRecorder::record(FeatureSignal::scheduleWindowOpened, *f.preferences);

    runtime.stop();
    runtime.releaseStartupWork();
    // A request made after the stop is not held for later either.
    runtime.holdStartupWork();
    EXPECT_FALSE(runtime.accountService().isClaudeInstalled());
    runtime.releaseStartupWork();
    TestWait::spin(300);

    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(QFileInfo::exists(UsageStore::defaultURL())) << "the database was opened after the stop";
    f.runtime.reset();
    UsageStore reopened(UsageStore::defaultURL());
    const UsageStore::Snapshot snapshot = reopened.snapshot(std::nullopt, std::nullopt);
    EXPECT_EQ(snapshot.pending, 2) << "the launch's signal and this one";
}

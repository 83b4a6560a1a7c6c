// The stand-in CLI itself: other tests trust what it records and when it speaks.

#include <core/process/ChildProcess.h>

#include "support/FakeClaude.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct FakeRun {
    ChildProcess child;
    QStringList out;
    QStringList err;
    std::optional<ChildProcess::Exit> exit;

    explicit FakeRun(const FakeClaude& fake, const QStringList& args = {})
    {
        // Connected before the start, so that no early line or quick exit is missed.
        QObject::connect(&child, &ChildProcess::outputLine, [this](quint64, const QString& l) { out << l; });
        QObject::connect(&child, &ChildProcess::errorLine, [this](quint64, const QString& l) { err << l; });
        QObject::connect(&child, &ChildProcess::finished,
                         [this](quint64, const ChildProcess::Exit& e) { exit = e; });
        ChildProcess::Setup s;
        s.program = fake.executable();
        s.arguments = args;
        s.environment = ChildProcess::systemEnvironment();
        // The space in the value shows that the recording keeps it whole, as "a b" does for the
        // arguments.
        s.environment.insert(u"MARKER"_s, u"m 1"_s);
        // This is expected to be the temporary home, so a test creates its `TempHome` before the
        // run.
        s.workingDirectory = QDir::homePath();
        s.stdinIsChannel = true;
        s.graceMs = 300;
        // A constructor cannot use ASSERT_TRUE, which returns from the function. After a failed
        // start the test goes on and its later waits time out.
        EXPECT_TRUE(child.start(s));
    }
};

} // namespace

TEST(FakeClaude, RecordsArgumentsEnvironmentAndEveryInputLine)
{
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"out {\"type\":\"system\",\"subtype\":\"init\"}"_s});
    FakeRun run(fake, {u"-p"_s, u"a b"_s});
    run.child.write("{\"type\":\"user\"}\n{\"n\":2}\n");
    ASSERT_TRUE(TestWait::until([&] { return fake.stdinLines(1).size() == 2; }));
    // The script has run out, yet the child stays until its input closes.
    EXPECT_FALSE(run.exit);
    run.child.closeStdin();
    ASSERT_TRUE(TestWait::until([&] { return run.exit.has_value(); }));
    EXPECT_EQ(run.out, QStringList{u"{\"type\":\"system\",\"subtype\":\"init\"}"_s});
    EXPECT_EQ(fake.args(1), (QStringList{u"-p"_s, u"a b"_s}));
    EXPECT_EQ(fake.env(1).value(u"MARKER"_s).toString(), u"m 1"_s);
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(fake.cwd(1)).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
    EXPECT_EQ(fake.stdinLines(1), (QStringList{u"{\"type\":\"user\"}"_s, u"{\"n\":2}"_s}));
    EXPECT_TRUE(fake.stdinEnded(1));
    EXPECT_EQ(fake.exitCode(1), 0);
}

TEST(FakeClaude, WaitsForAMatchingInputLineAndEchoesItsRequestId)
{
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"out first"_s, u"wait \"control_response\""_s, u"out answered ${request_id}"_s,
                    u"err on stderr"_s, u"exit 7"_s});
    FakeRun run(fake);
    ASSERT_TRUE(TestWait::until([&] { return run.out.size() == 1; }));
    run.child.write("{\"type\":\"user\"}\n");
    // Nothing signals that a line was ignored, so the test gives the child 100 ms in which it
    // could wrongly answer.
    TestWait::spin(100);
    EXPECT_EQ(run.out.size(), 1) << "an unrelated line must not end the wait";
    run.child.write(R"({"type":"control_response","response":{"request_id":"r-9"}})"
                    "\n");
    ASSERT_TRUE(TestWait::until([&] { return run.exit.has_value(); }));
    EXPECT_EQ(run.out, (QStringList{u"first"_s, u"answered r-9"_s}));
    EXPECT_EQ(run.err, QStringList{u"on stderr"_s});
    EXPECT_EQ(run.exit->code, 7);
}

TEST(FakeClaude, EachRunGetsItsOwnFolderAndScript)
{
    TempHome home;
    FakeClaude fake(home);
    fake.setScript({u"out default"_s, u"exit 0"_s});
    // A numbered script serves that run alone; run 1 has none and takes the default.
    fake.setScript(2, {u"out second"_s, u"exit 0"_s});
    FakeRun one(fake);
    // The first run ends before the second starts, which settles which of them is run 1 and which
    // run 2.
    ASSERT_TRUE(TestWait::until([&] { return one.exit.has_value(); }));
    FakeRun two(fake);
    ASSERT_TRUE(TestWait::until([&] { return two.exit.has_value(); }));
    EXPECT_EQ(one.out, QStringList{u"default"_s});
    EXPECT_EQ(two.out, QStringList{u"second"_s});
    EXPECT_EQ(fake.runCount(), 2);
}

TEST(FakeClaude, RecordsTerminationAndCanIgnoreIt)
{
    TempHome home;
    FakeClaude fake(home);
    // Asleep when the end comes: an end of input, which comes first, would let it leave on its own.
    fake.setScript({u"out up"_s, u"sleep 30000"_s});
    FakeRun polite(fake);
    ASSERT_TRUE(TestWait::until([&] { return polite.out.size() == 1; }));
    polite.child.terminate();
    ASSERT_TRUE(TestWait::until([&] { return polite.exit.has_value(); }));
    EXPECT_TRUE(fake.terminated(1));

    // The new default applies from the next start. "ignore-term" comes before "out up", so once
    // "up" is seen the child is already ignoring termination.
    fake.setScript({u"ignore-term"_s, u"out up"_s, u"sleep 5000"_s});
    FakeRun stubborn(fake);
    ASSERT_TRUE(TestWait::until([&] { return stubborn.out.size() == 1; }));
    stubborn.child.terminate();
    ASSERT_TRUE(TestWait::until([&] { return stubborn.exit.has_value(); }));
    EXPECT_FALSE(fake.terminated(2));
    // The child ignored the request, so it had to be killed, and that is reported as a crash
    // instead of a normal exit.
    EXPECT_TRUE(stubborn.exit->crashed);
}

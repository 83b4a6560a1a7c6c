/*
 * Exercises the running of child processes: exit codes, captured output, time limits, output caps,
 * environment and the lookup of the git executable. Most tests write a small shell script into a
 * temporary home and run it through GitProcess::run or runCapped, so that timing, output and exit
 * status are under the test's control. Scripts that must be seen to end report their process id on
 * an output stream, and the fixture then looks that id up under /proc. Several tests finish by
 * checking that no capture file is left in the temporary folder.
 */
#include <git/GitProcess.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct GitProcessTest : ::testing::Test {
    TempHome home;
    QString repo;

    // Isolation comes first so that the git commands of the builder already run under it. The
    // builder is a temporary and only its path is kept; the repository itself stays on disk for
    // the test.
    void SetUp() override
    {
        GitRepoBuilder::isolate(home);
        repo = GitRepoBuilder(home.path() + u"/repo"_s).path();
    }

    // An executable shell script in the temporary home.
    QString script(const QString& name, const QByteArray& body) const
    {
        const QString path = home.writeFile(u"bin/"_s + name, "#!/bin/sh\n" + body);
        // The execute bit is what lets the script be started directly; the interpreter line added
        // above then picks the shell.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // Whether a process still runs (a zombie waiting for its reaper has ended).
    static bool running(const QString& pid)
    {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // The line reads like "4711 (tr) R 1 ...", with the program name in parentheses. That name
        // may itself contain spaces or a closing parenthesis, so the last one is searched for.
        // Here it is at index 8 and the state letter two further on, at 10.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        // A process that vanishes between open and read may leave nothing to parse; without a
        // closing parenthesis it counts as ended.
        return close >= 0 && line.mid(close + 2, 1) != "Z";
    }

    QStringList captureFilesLeft() const
    {
        // Looks in the system's temporary folder, not in the fixture's home, and includes hidden
        // names.
        return QDir(QDir::tempPath()).entryList({u"drovik-git-*"_s}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(GitProcessTest, TheLocatedGitGetsTheHardeningPrefixAndAnyOtherExecutableDoesNot)
{
    const std::optional<QString> git = GitProcess::gitURL();
    ASSERT_TRUE(git);
    EXPECT_EQ(GitProcess::gitURL(), git);
    // The prefix shows up as git's own view of its configuration.
    for (const auto& [key, value] : {std::pair{u"commit.gpgsign"_s, u"false"_s},
                                     {u"core.fsmonitor"_s, u"false"_s},
                                     {u"gc.auto"_s, u"0"_s}}) {
        // git config --get exits with 0 only if the key has a value, so the code shows that the
        // setting arrived and the text shows which value won.
        const auto run = GitProcess::run(*git, {u"config"_s, u"--get"_s, key}, repo);
        EXPECT_EQ(run.code, 0) << key.toStdString();
        EXPECT_EQ(run.out, value + u'\n') << key.toStdString();
    }
    // Prints one argument per line, so an inserted option would appear as an additional line
    // before "status".
    const QString echo = script(u"echo-args"_s, "printf '%s\\n' \"$@\"\n");
    const auto plain = GitProcess::run(echo, {u"status"_s, u"-s"_s}, repo);
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.out, u"status\n-s\n"_s);
}

TEST_F(GitProcessTest, ChildEnvironmentTurnsOffPromptsAndOptionalLocksWhateverTheApplicationSets)
{
    // Both are set to 1 first, so reading 0 in the child proves an override and not merely a
    // default. The third field of the script's output shows the working directory.
    home.setEnv("GIT_TERMINAL_PROMPT", "1");
    home.setEnv("GIT_OPTIONAL_LOCKS", "1");
    const QString env =
        script(u"env"_s, "printf '%s %s %s\\n' \"$GIT_TERMINAL_PROMPT\" \"$GIT_OPTIONAL_LOCKS\" "
                         "\"$PWD\"\n");
    const auto run = GitProcess::run(env, {}, repo);
    EXPECT_EQ(run.out, u"0 0 "_s + repo + u'\n');
}

TEST_F(GitProcessTest, TimeOutEndsTheChildWithCode124AndKeepsWhatItWrote)
{
    // exec replaces the shell with sleep, so the process that has to be ended is the direct child
    // itself. The following test covers a child that has started another process.
    const QString slow = script(u"slow"_s, "echo before\necho note >&2\nexec sleep 30\n");
    const auto run = GitProcess::run(slow, {}, repo, std::nullopt, 0.5);
    EXPECT_EQ(run.code, GitProcess::kTimedOut);
    EXPECT_EQ(run.out, u"before\n"_s);
    EXPECT_EQ(run.err, u"note\n"_s);

    // Ending before the limit keeps the child's own status; the limit passing later changes nothing.
    const QString quick = script(u"quick"_s, "echo done\nexit 3\n");
    const auto early = GitProcess::run(quick, {}, repo, std::nullopt, 30);
    EXPECT_EQ(early.code, 3);
    EXPECT_EQ(early.out, u"done\n"_s);
}

TEST_F(GitProcessTest, TimeOutAlsoEndsWhatTheChildStarted)
{
    // As a fetch's transport would: a helper that outlives the parent unless it is stopped too.
    const QString parent = script(u"parent"_s, "sleep 300 &\necho $!\nwait\n");
    const auto run = GitProcess::run(parent, {}, repo, std::nullopt, 0.5);
    EXPECT_EQ(run.code, GitProcess::kTimedOut);
    const QString helper = run.out.trimmed();
    ASSERT_FALSE(helper.isEmpty());
    // The helper is not a child of this test, so its end can't be waited for directly and is
    // polled instead. If it does survive, it is killed here so that a failed test doesn't leave a
    // sleeper of 300 seconds behind.
    const bool ended = TestWait::until([&] { return !running(helper); });
    if (!ended)
        ::kill(pid_t(helper.toLongLong()), SIGKILL);
    EXPECT_TRUE(ended) << "the helper started by the timed-out child is still running";
}

TEST_F(GitProcessTest, LaunchFailureIsCodeMinusOneWithTheReason)
{
    const auto run = GitProcess::run(home.path() + u"/bin/missing-git"_s, {u"status"_s}, repo);
    EXPECT_EQ(run.code, GitProcess::kLaunchFailed);
    EXPECT_TRUE(run.err.startsWith(u"spawn 실패: "_s)) << run.err.toStdString();
    // The prefix alone is not enough; some text giving the reason has to follow it.
    EXPECT_GT(run.err.size(), QString(u"spawn 실패: "_s).size());
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(GitProcessTest, NoCaptureFileOutlivesItsRun)
{
    const QString git = *GitProcess::gitURL();
    // The runs end in five different ways: normally, with git's own failure, under a cap, without
    // having started, and at the time limit.
    GitProcess::run(git, {u"status"_s}, repo);
    GitProcess::run(git, {u"no-such-command"_s}, repo);
    GitProcess::runCapped(git, {u"log"_s}, repo, 10);
    GitProcess::run(home.path() + u"/bin/missing-git"_s, {}, repo);
    GitProcess::run(script(u"slow"_s, "exec sleep 30\n"), {}, repo, std::nullopt, 0.2);
    EXPECT_EQ(captureFilesLeft(), QStringList());
}

TEST_F(GitProcessTest, CaptureFilesAreReadableByTheUserOnly)
{
    // Diffs of private files pass through the shared temporary folder.
    const auto run = GitProcess::run(
        script(u"mode"_s, "stat -L -c %a /proc/self/fd/1\nstat -L -c %a /proc/self/fd/2 >&2\n"), {}, repo);
    EXPECT_EQ(run.out, u"600\n"_s);
    EXPECT_EQ(run.err, u"600\n"_s);
}

TEST_F(GitProcessTest, CappedRunKeepsTheHeadAndEndsTheChildOncePastTheCap)
{
    // Endless output: the run returns only because the child is ended once it has written past the cap.
    const QString endless = script(u"endless"_s, "echo $$ >&2\nexec tr '\\0' x < /dev/zero\n");
    const auto capped = GitProcess::runCapped(endless, {}, repo, 262144);
    EXPECT_EQ(capped.code, 0);
    EXPECT_TRUE(capped.stoppedAtCap);
    EXPECT_EQ(capped.out, QByteArray(262144, 'x'));
    // The total counts what the child wrote, not what was kept, so it goes beyond the cap while
    // the output is cut to exactly 262144 bytes.
    EXPECT_GT(capped.totalOutBytes, 262144);
    ASSERT_FALSE(capped.err.trimmed().isEmpty());
    // Checked without polling: the child has to be gone by the time the call returns.
    EXPECT_FALSE(running(capped.err.trimmed()));
    EXPECT_EQ(captureFilesLeft(), QStringList());

    struct Case {
        const char* name;
        QByteArray body;
        QByteArray out;
        int code;
    };
    // The cap in this table is 4 bytes. "abcd" fills it exactly and still counts as complete, with
    // a total of 4 and no stop; a child's own exit code of 3 passes through unchanged.
    const Case cases[] = {
        {"nothing", "exit 0\n", {}, 0},
        {"under the cap", "printf abc\n", "abc", 0},
        {"exactly the cap", "printf abcd\n", "abcd", 0},
        {"its own failure", "printf ab\nexit 3\n", "ab", 3},
    };
    for (const Case& c : cases) {
        const auto run = GitProcess::runCapped(script(u"case"_s, c.body), {}, repo, 4);
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.totalOutBytes, c.out.size()) << c.name;
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_FALSE(run.stoppedAtCap) << c.name;
    }
    // One byte beyond the cap: four are kept, yet the total of 5 tells the caller that something
    // was cut.
    const auto past = GitProcess::runCapped(script(u"past"_s, "printf abcde\n"), {}, repo, 4);
    EXPECT_EQ(past.out, "abcd");
    EXPECT_EQ(past.totalOutBytes, 5);
}

TEST_F(GitProcessTest, CappedRunEndsTheChildWhenItIsNoLongerWantedOrTimesOut)
{
    // It says its id, then marks that it did (so the id is on its standard error once the mark is there).
    const QString started = home.path() + u"/started"_s;
    const QString slow =
        script(u"slow"_s, "echo $$ >&2\necho before\n: > \"" + started.toUtf8() + "\"\nexec sleep 30\n");
    // The bounds below are only for a child that is not ended: it sleeps 30 s, and a busy machine under the
    // sanitizers takes a second or two to start and end it.
    QElapsedTimer clock;
    clock.start();
    // No longer wanted once it runs: a loaded runner may take longer than any fixed time to start it.
    const auto dropped = GitProcess::runCapped(slow, {}, repo, 262144, std::nullopt,
                                               [&started] { return !QFile::exists(started); });
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(dropped.code, GitProcess::kAbandoned);
    ASSERT_FALSE(dropped.err.trimmed().isEmpty());
    EXPECT_FALSE(running(dropped.err.trimmed()));

    clock.restart();
    // Here the answer stays true, so only the limit of 0.5 seconds can end the run. The different
    // code lets a caller tell a timeout from an abandoned run.
    const auto late = GitProcess::runCapped(slow, {}, repo, 262144, 0.5, [] { return true; });
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(late.code, GitProcess::kTimedOut);
    EXPECT_EQ(late.out, "before\n");
    ASSERT_FALSE(late.err.trimmed().isEmpty());
    EXPECT_FALSE(running(late.err.trimmed()));
    EXPECT_EQ(captureFilesLeft(), QStringList());
}

TEST_F(GitProcessTest, OutputThatIsNotUtf8KeepsItsReadablePart)
{
    // One stray byte (a Latin-1 author or file name) must not blank a whole listing.
    const auto run = GitProcess::run(script(u"latin1"_s, "printf 'caf\\351 ok\\n'\n"), {}, repo);
    EXPECT_EQ(run.out, u"caf\uFFFD ok\n"_s);
}

TEST_F(GitProcessTest, StandardInputReachesTheChild)
{
    // cat finishes only at the end of its input, so this also needs the input to be closed after
    // the text was sent.
    const auto run = GitProcess::run(script(u"cat"_s, "exec cat\n"), {}, repo, u"한 줄\n"_s);
    EXPECT_EQ(run.out, u"한 줄\n"_s);
}

TEST_F(GitProcessTest, RunsFromPoolThreadsAtTheSameTimeEachWithItsOwnOutput)
{
    const QString git = *GitProcess::gitURL();
    const GitRepoBuilder builder(repo);
    // The values are written one after another because git locks the configuration file for a
    // change. They differ from key to key, 0, 7, 14 up to 49, so output that reached the wrong run
    // would be noticed.
    for (int i = 0; i < 8; ++i)
        builder.git({u"config"_s, u"vorn.n"_s + QString::number(i), QString::number(i * 7)});
    QList<QFuture<GitProcess::Result>> runs;
    for (int i = 0; i < 8; ++i)
        runs << QtConcurrent::run([git, i, this] {
            return GitProcess::run(git, {u"config"_s, u"--get"_s, u"vorn.n"_s + QString::number(i)}, repo);
        });
    for (int i = 0; i < 8; ++i) {
        const GitProcess::Result result = runs[i].result();
        EXPECT_EQ(result.code, 0) << i;
        EXPECT_EQ(result.out, QString::number(i * 7) + u'\n') << i;
    }
    EXPECT_EQ(captureFilesLeft(), QStringList());
}

TEST_F(GitProcessTest, LookupTakesTheFirstExecutableCandidateThenTheLoginShell)
{
    const QString notExecutable = home.writeFile(u"bin/plain"_s, "#!/bin/sh\n");
    const QString tool = script(u"tool"_s, "exit 0\n");
    // The missing path and the file without an execute bit are passed over. The result is called
    // "tool" although "git" was asked for: a candidate is taken by its path, and the name plays no
    // part in that.
    EXPECT_EQ(GitProcess::resolve(u"git"_s, {home.path() + u"/none"_s, notExecutable, tool}, u"/bin/sh"_s),
              tool);
    EXPECT_EQ(GitProcess::resolve(u"vorn-no-such-tool"_s, {home.path() + u"/none"_s}, u"/bin/sh"_s),
              std::nullopt);
    // With an empty candidate list the answer can only come from the shell. A shell that doesn't
    // exist gives no result, just like a tool the shell can't find.
    const auto shell = GitProcess::resolve(u"sh"_s, {}, u"/bin/sh"_s);
    ASSERT_TRUE(shell);
    EXPECT_TRUE(QFileInfo(*shell).isExecutable());
    EXPECT_EQ(GitProcess::resolve(u"sh"_s, {}, home.path() + u"/no-shell"_s), std::nullopt);
}

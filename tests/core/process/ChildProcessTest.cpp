#include <core/process/ChildProcess.h>
#include <core/process/ChildRegistry.h>

#include "support/ProcessEnded.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// Everything one child said, in order, with the generation each line came with.
struct Recorder {
    QStringList out;
    QStringList err;
    QList<quint64> generations;
    std::optional<ChildProcess::Exit> exit;
    int finishedCount = 0;
    int linesAfterFinish = 0;

    void attach(ChildProcess& child)
    {
        QObject::connect(&child, &ChildProcess::outputLine, [this](quint64 g, const QString& line) {
            out << line;
            generations << g;
            linesAfterFinish += finishedCount;
        });
        QObject::connect(&child, &ChildProcess::errorLine, [this](quint64 g, const QString& line) {
            err << line;
            generations << g;
        });
        QObject::connect(&child, &ChildProcess::finished, [this](quint64 g, const ChildProcess::Exit& e) {
            exit = e;
            generations << g;
            ++finishedCount;
        });
    }
};

ChildProcess::Setup shell(const QString& script)
{
    ChildProcess::Setup s;
    s.program = u"/bin/sh"_s;
    s.arguments = {u"-c"_s, script};
    s.environment = ChildProcess::systemEnvironment();
    return s;
}

// Collects Qt warnings while alive, so a test can prove no QProcess was dropped while running.
struct WarningTrap {
    static inline QStringList seen;
    QtMessageHandler previous;
    WarningTrap()
    {
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { seen << m; });
    }
    ~WarningTrap()
    {
        qInstallMessageHandler(previous);
        seen.clear();
    }
};

bool processGone(qint64 pid)
{
    // Reaped by QProcess, or at least no longer a running process.
    return ::kill(static_cast<pid_t>(pid), 0) != 0;
}

} // namespace

TEST(ChildProcess, OutputComesAsLinesTaggedWithTheChildsGenerationThenOneFinish)
{
    // CR before LF is dropped, a lone CR stays, a last line without LF still arrives, and an é split
    // across two writes decodes whole.
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ASSERT_TRUE(child.start(shell(u"printf 'one\\r\\ntw\\ro\\n\\n'; printf '\\303'; sleep 0.1; printf "
                                  u"'\\251\\n'; printf 'oops\\n' >&2; printf 'last'; exit 3"_s)));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    EXPECT_EQ(rec.out, (QStringList{u"one"_s, u"tw\ro"_s, QString(), u"é"_s, u"last"_s}));
    EXPECT_EQ(rec.err, QStringList{u"oops"_s});
    EXPECT_EQ(rec.exit->code, 3);
    EXPECT_FALSE(rec.exit->crashed);
    EXPECT_FALSE(rec.exit->timedOut);
    for (quint64 g : rec.generations)
        EXPECT_EQ(g, child.generation());
    TestWait::spin(50);
    EXPECT_EQ(rec.finishedCount, 1);
    EXPECT_EQ(rec.linesAfterFinish, 0);
}

TEST(ChildProcess, EachChildHasItsOwnGeneration)
{
    ChildProcess a;
    ChildProcess b;
    Recorder ra;
    Recorder rb;
    ra.attach(a);
    rb.attach(b);
    ASSERT_TRUE(a.start(shell(u"echo a"_s)));
    ASSERT_TRUE(b.start(shell(u"echo b"_s)));
    EXPECT_NE(a.generation(), b.generation());
    ASSERT_TRUE(TestWait::until([&] { return ra.exit && rb.exit; }));
    EXPECT_EQ(ra.generations.front(), a.generation());
    EXPECT_EQ(rb.generations.front(), b.generation());
}

TEST(ChildProcess, ArgumentsAreNeverReadByAShell)
{
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s = shell(u"printf '%s\\n' \"$@\""_s);
    s.arguments << u"sh"_s << u"a b"_s << u"$HOME"_s << u"; echo injected"_s << u"`id`"_s;
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    EXPECT_EQ(rec.out, (QStringList{u"a b"_s, u"$HOME"_s, u"; echo injected"_s, u"`id`"_s}));
}

TEST(ChildProcess, EnvironmentAndWorkingDirectoryAreExactlyTheGivenOnes)
{
    TempHome home;
    home.setEnv("VORN_CHILD_LEAK_CHECK", QByteArray("leaked"));
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s;
    s.program = u"/bin/sh"_s;
    s.arguments = {u"-c"_s, u"pwd; echo \"[$FOO][$VORN_CHILD_LEAK_CHECK]\""_s};
    s.environment.insert(u"FOO"_s, u"bar baz"_s);
    s.workingDirectory = home.path();
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    ASSERT_EQ(rec.out.size(), 2);
    EXPECT_EQ(QFileInfo(rec.out[0]).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
    EXPECT_EQ(rec.out[1], u"[bar baz][]"_s);
}

// A child that enters its folder once it runs: in it, the program runs there with its own arguments (a path
// with spaces and a "$" among them); a folder it cannot enter ends it with code 2 before it says a word, told
// as such. A program that ends with 2 after it said something could enter.
TEST(ChildProcess, AChildThatEntersItsFolderLaterSaysWhenItCouldNot)
{
    TempHome home;
    const QString folder = home.path() + u"/내 폴더 $HOME"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        QString folder;
        QString script;
        ChildProcess::Exit exit;
        QStringList out;
        QStringList err;
    } cases[] = {
        {"its folder",
         folder,
         u"pwd; echo \"[$0][$1]\""_s,
         {0, false, false, false},
         {folder, u"[sh][a b]"_s},
         {}},
        {"a folder that is gone", folder + u"/없음"_s, u"echo ran"_s, {2, false, false, true}, {}, {}},
        {"a program that ends with 2 after a word",
         folder,
         u"echo 'bad usage' >&2; exit 2"_s,
         {2, false, false, false},
         {},
         {u"bad usage"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child;
        Recorder rec;
        rec.attach(child);
        ChildProcess::Setup s = shell(c.script);
        s.arguments << u"sh"_s << u"a b"_s;
        s.workingDirectory = c.folder;
        s.entersFolderAfterStart = true;
        ASSERT_TRUE(child.start(s));
        ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
        EXPECT_EQ(*rec.exit, c.exit);
        EXPECT_EQ(rec.out, c.out);
        EXPECT_EQ(rec.err, c.err);
    }
}

TEST(ChildProcess, StdinIsTheNullDeviceUnlessItIsTheChannel)
{
    ChildProcess closed;
    Recorder rc;
    rc.attach(closed);
    ChildProcess::Setup s;
    s.program = u"/bin/cat"_s;
    ASSERT_TRUE(closed.start(s));
    EXPECT_FALSE(closed.write("ignored\n"));
    ASSERT_TRUE(TestWait::until([&] { return rc.exit.has_value(); }));
    EXPECT_TRUE(rc.out.isEmpty());
    EXPECT_EQ(rc.exit->code, 0);

    ChildProcess channel;
    Recorder rch;
    rch.attach(channel);
    s.stdinIsChannel = true;
    ASSERT_TRUE(channel.start(s));
    EXPECT_TRUE(channel.write("hello\n"));
    ASSERT_TRUE(TestWait::until([&] { return rch.out.size() == 1; }));
    EXPECT_EQ(rch.out.front(), u"hello"_s);
    EXPECT_TRUE(channel.isRunning());
    channel.closeStdin();
    EXPECT_FALSE(channel.write("after close\n"));
    ASSERT_TRUE(TestWait::until([&] { return rch.exit.has_value(); }));
    EXPECT_EQ(rch.exit->code, 0);
}

TEST(ChildProcess, MissingProgramFailsToStartWithAReasonAndNeverFinishes)
{
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s;
    s.program = u"/nonexistent/vorn-no-such-program"_s;
    const auto started = child.start(s);
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().isEmpty());
    EXPECT_FALSE(child.isRunning());
    TestWait::spin(50);
    EXPECT_FALSE(rec.exit.has_value());
}

TEST(ChildProcess, TimeOutEndsTheChildAndSaysSo)
{
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s;
    s.program = u"/bin/sleep"_s;
    s.arguments = {u"30"_s};
    s.timeoutMs = 100;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    EXPECT_TRUE(rec.exit->timedOut);
    EXPECT_TRUE(rec.exit->crashed);
    // Only a bound for a time-out that does not come before the child's own end (30 s); a busy machine
    // under the sanitizers takes a second or two to start and end it.
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(ChildProcess, TerminateKillsAChildThatIgnoresItAfterTheGracePeriod)
{
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s = shell(u"trap '' TERM; echo ready; while :; do :; done"_s);
    s.graceMs = 200;
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.out.size() == 1; }));
    child.terminate();
    TestWait::spin(100);
    EXPECT_FALSE(rec.exit.has_value()) << "TERM is ignored, so the child must still run inside the grace";
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    EXPECT_TRUE(rec.exit->crashed);
    EXPECT_FALSE(rec.exit->timedOut);
}

TEST(ChildProcess, DestroyingTheOwnerEndsTheChild)
{
    struct Case {
        const char* name;
        QString script;
    };
    const Case cases[] = {
        {"polite child", u"echo ready; exec sleep 30"_s},
        {"child ignoring TERM", u"trap '' TERM; echo ready; while :; do :; done"_s},
    };
    WarningTrap warnings;
    for (const Case& c : cases) {
        auto* child = new ChildProcess;
        Recorder rec;
        rec.attach(*child);
        ChildProcess::Setup s = shell(c.script);
        s.graceMs = 200;
        ASSERT_TRUE(child->start(s)) << c.name;
        ASSERT_TRUE(TestWait::until([&] { return rec.out.size() == 1; })) << c.name;
        const qint64 pid = child->processId();
        ASSERT_GT(pid, 0);
        delete child;
        EXPECT_TRUE(TestWait::until([&] { return processGone(pid); })) << c.name;
        EXPECT_FALSE(rec.exit.has_value()) << c.name << ": no signal from a destroyed owner";
    }
    TestWait::spin(20);
    EXPECT_FALSE(WarningTrap::seen.join(u'\n').contains(u"Destroyed while process"_s))
        << WarningTrap::seen.join(u'\n').toStdString();
}

TEST(ChildProcess, AHandlerMayDestroyTheChildWhileLinesAreDelivered)
{
    QPointer<ChildProcess> child = new ChildProcess;
    int lines = 0;
    QObject::connect(child, &ChildProcess::outputLine, [&](quint64, const QString&) {
        ++lines;
        delete child.data();
    });
    ASSERT_TRUE(child->start(shell(u"printf 'a\\nb\\nc\\n'; sleep 30"_s)));
    ASSERT_TRUE(TestWait::until([&] { return child.isNull(); }));
    TestWait::spin(50);
    EXPECT_EQ(lines, 1);
}

TEST(ChildProcess, ChannelsSentToFilesDeliverNoLinesAndHoldTheBytes)
{
    TempHome home;
    const QString outFile = home.path() + u"/out.bin"_s;
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s = shell(u"printf 'a\\000b\\nc'; echo oops >&2"_s);
    s.standardOutputFile = outFile;
    WarningTrap warnings;
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    EXPECT_EQ(TempHome::readFile(outFile), QByteArray("a\0b\nc", 5));
    EXPECT_TRUE(rec.out.isEmpty());
    EXPECT_EQ(rec.err, QStringList{u"oops"_s});
    EXPECT_TRUE(WarningTrap::seen.isEmpty()) << WarningTrap::seen.join(u'\n').toStdString();
}

TEST(ChildProcess, AnOwnerOnAPoolThreadRunsAChildToItsEndWithoutWarnings)
{
    WarningTrap warnings;
    const int code = QtConcurrent::run([] {
                         int result = -2;
                         {
                             ChildProcess child;
                             QEventLoop loop;
                             QObject::connect(&child, &ChildProcess::finished,
                                              [&](quint64, const ChildProcess::Exit& exit) {
                                                  result = exit.code;
                                                  loop.quit();
                                              });
                             if (child.start(shell(u"exit 7"_s)))
                                 loop.exec();
                         }
                         QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                         return result;
                     }).result();
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(WarningTrap::seen.isEmpty()) << WarningTrap::seen.join(u'\n').toStdString();
}

// The list the quit waits on: a child is on it while it runs, and a group leader's group stays on it while
// a member it started runs on after the leader has gone; killing what is left empties it.
TEST(ChildProcess, TheQuitListHoldsARunningChildAndAGroupThatOutlivesItsLeader)
{
    // Children of earlier tests may still be ending.
    ASSERT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
    const QString pidFile =
        QDir::tempPath() + u"/vorn-registry-%1.pid"_s.arg(QCoreApplication::applicationPid());
    ChildProcess::Setup setup = shell(u"sleep 30 & echo $! > '%1'; exit 0"_s.arg(pidFile));
    setup.ownProcessGroup = true;
    ChildProcess leader;
    Recorder recorder;
    recorder.attach(leader);
    ASSERT_TRUE(leader.start(setup));
    EXPECT_EQ(ChildRegistry::count(), 1);
    ASSERT_TRUE(TestWait::until([&] { return recorder.exit.has_value(); }));
    const qint64 member = QString::fromUtf8(TempHome::readFile(pidFile)).trimmed().toLongLong();
    QFile::remove(pidFile);
    ASSERT_GT(member, 0);
    EXPECT_EQ(ChildRegistry::count(), 1) << "the leader's sleep still runs in its group";

    ChildRegistry::killAll();

    EXPECT_TRUE(TestWait::until([&] { return ChildRegistry::count() == 0; }));

    // A plain child is listed while it runs and leaves the list when it ends.
    ChildProcess plain;
    Recorder plainRecorder;
    plainRecorder.attach(plain);
    ASSERT_TRUE(plain.start(shell(u"sleep 30"_s)));
    EXPECT_EQ(ChildRegistry::count(), 1);
    ChildRegistry::terminateAll();
    ASSERT_TRUE(TestWait::until([&] { return plainRecorder.exit.has_value(); }));
    EXPECT_TRUE(plainRecorder.exit->crashed);
    // The shell's own sleep, outside any group of the child's, is held by the quit as well. It is a process
    // of its own and ends in a moment of its own, which a busy machine may put after the shell's.
    EXPECT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
}

// A member of the child's group that ignores SIGTERM is killed after the grace even though the leader
// itself ended at SIGTERM, whether the owner asked the child to end or went away.
TEST(ChildProcess, AGroupMemberThatIgnoresTermIsKilledAfterTheGrace)
{
    enum class End { terminate, destroyOwner };
    for (const End end : {End::terminate, End::destroyOwner}) {
        const QString pidFile =
            QDir::tempPath() +
            u"/vorn-member-%1-%2.pid"_s.arg(QCoreApplication::applicationPid()).arg(int(end));
        QFile::remove(pidFile);
        auto* child = new ChildProcess;
        Recorder rec;
        rec.attach(*child);
        ChildProcess::Setup s = shell(
            u"sh -c 'trap \"\" TERM; echo $$ > \"%1\"; while :; do sleep 0.05; done' & echo ready; wait"_s
                .arg(pidFile));
        // Long enough that the member is looked at inside it while a busy machine holds this loop back.
        s.graceMs = 3000;
        s.ownProcessGroup = true;
        ASSERT_TRUE(child->start(s));
        ASSERT_TRUE(TestWait::until([&] { return rec.out.size() == 1 && QFile::exists(pidFile); }));
        ASSERT_TRUE(TestWait::until([&] { return !TempHome::readFile(pidFile).trimmed().isEmpty(); }));
        const qint64 member = QString::fromUtf8(TempHome::readFile(pidFile)).trimmed().toLongLong();
        QFile::remove(pidFile);
        ASSERT_GT(member, 0);
        QElapsedTimer sinceTerm;
        sinceTerm.start();
        if (end == End::terminate) {
            child->terminate();
            ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); })) << "the leader ends at TERM";
        } else {
            delete child;
            child = nullptr;
        }
        // Only a look inside the grace says whether TERM ended it; a loop held back past the grace cannot.
        if (sinceTerm.elapsed() < s.graceMs) {
            EXPECT_FALSE(TestProcess::ended(member)) << "the member ignores TERM and runs inside the grace";
        }
        EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(member); }))
            << "the member outlived the grace: " << int(end);
        delete child;
    }
}

// The child leads a session of its own: nothing it starts has the terminal vorn was started from.
TEST(ChildProcess, AGroupLeaderLeadsItsOwnSession)
{
    ChildProcess child;
    Recorder rec;
    rec.attach(child);
    ChildProcess::Setup s = shell(u"echo $$; awk '{print $6}' /proc/$$/stat"_s);
    s.ownProcessGroup = true;
    ASSERT_TRUE(child.start(s));
    ASSERT_TRUE(TestWait::until([&] { return rec.exit.has_value(); }));
    ASSERT_EQ(rec.out.size(), 2);
    EXPECT_EQ(rec.out[1], rec.out[0]) << "session id equals the child's own pid";
}

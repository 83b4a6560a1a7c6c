// The registry signals only what is provably the application's: once a child's group has emptied, its id
// may be handed to any program, and that program must live through every signal of the quit.

#include <core/process/ChildProcess.h>
#include <core/process/ChildRegistry.h>
#include <core/process/OwnedProcesses.h>
#include <core/process/ProcessHandle.h>

#include "support/ProcessEnded.h"
#include "support/ProcessWithId.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

ChildProcess::Setup groupShell(const QString& script)
{
    ChildProcess::Setup s;
    s.program = u"/bin/sh"_s;
    s.arguments = {u"-c"_s, script};
    s.environment = ChildProcess::systemEnvironment();
    s.ownProcessGroup = true;
    return s;
}

qint64 readPid(const QString& file)
{
    qint64 pid = 0;
    TestWait::until([&] { return (pid = TempHome::readFile(file).trimmed().toLongLong()) > 0; });
    return pid;
}

bool gone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The kernel's road (a group signalled through its leader's pidfd) and the one before Linux 6.9 (the
// members held when the leader ended).
struct Road {
    const char* name;
    bool groupPidfd;
};
constexpr Road kRoads[] = {{"group pidfd", true}, {"members held", false}};

void take(const Road& road)
{
    if (road.groupPidfd)
        qunsetenv("VORN_NO_GROUP_PIDFD");
    else
        qputenv("VORN_NO_GROUP_PIDFD", "1");
}

int openDescriptors()
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int n = 0;
    while (::readdir(fds))
        ++n;
    ::closedir(fds);
    return n - 3; // ".", ".." and the listing's own
}

// Programs of the machine's that are none of the application's: sleeps in the test's own group.
struct OtherPrograms {
    explicit OtherPrograms(int count)
    {
        char sleep[] = "sleep";
        char seconds[] = "300";
        char* argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) == 0)
                pids.push_back(pid);
        }
    }
    ~OtherPrograms()
    {
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
    }
    std::vector<pid_t> pids;
};

// The most descriptors the process held at once while it ran, looked at every millisecond.
struct DescriptorPeak {
    DescriptorPeak()
        : watcher([this] {
              while (!stop.load()) {
                  peak.store(std::max(peak.load(), openDescriptors()));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {}
    ~DescriptorPeak() { end(); }
    int end()
    {
        if (!stop.exchange(true))
            watcher.join();
        return peak.load();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> peak{0};
    std::thread watcher;
};

} // namespace

// On a kernel that cannot signal a group through a pidfd, among 1,200 programs of the machine's and under a
// soft limit of 200 descriptors more than the test holds: a child ends and leaves a member running in its
// group; the member is found and held, the quit ends it, and the registry never held more than a few dozen
// descriptors for it.
TEST(ChildRegistry, ALeftoverIsFoundAmongThousandsOfProgramsWithFewDescriptors)
{
    qputenv("VORN_NO_GROUP_PIDFD", "1");
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const auto restore = qScopeGuard([limit] {
        ::setrlimit(RLIMIT_NOFILE, &limit);
        qunsetenv("VORN_NO_GROUP_PIDFD");
    });
    TempHome home;
    ASSERT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
    OtherPrograms others(1200);
    ASSERT_EQ(others.pids.size(), 1200U);
    const int before = openDescriptors();
    rlimit tight = limit;
    tight.rlim_cur = rlim_t(before + 200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    DescriptorPeak peak;
    ChildProcess leader;
    bool leaderEnded = false;
    QObject::connect(&leader, &ChildProcess::finished, [&] { leaderEnded = true; });
    ASSERT_TRUE(leader.start(groupShell(u"sleep 60 & echo $! > '%1/member.pid'"_s.arg(home.path()))));
    const qint64 member = readPid(home.path() + u"/member.pid"_s);
    ASSERT_TRUE(TestWait::until([&] { return leaderEnded; }));
    const auto endMember = qScopeGuard([member] {
        if (!TestProcess::ended(member))
            ::kill(pid_t(member), SIGKILL);
    });
    // Looked at again as the quit reads how many are left: the member keeps its group listed.
    TestWait::spin(100);
    EXPECT_EQ(ChildRegistry::count(), 1) << "the member running in the group is held";

    ChildRegistry::terminateAll();
    EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(member); })) << "the quit ends it";
    ::waitpid(pid_t(member), nullptr, 0);
    EXPECT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
    const int most = peak.end();
    EXPECT_LT(most - before, 64) << "held at most " << most << " with " << before << " before";
    EXPECT_FALSE(TestProcess::ended(others.pids.front())) << "nothing else was signalled";
    EXPECT_FALSE(TestProcess::ended(others.pids.back()));
}

// A child leaves a member running in its group and ends; the member ends; the group's id goes to a
// program of its own session. The quit's SIGTERM and SIGKILL, and a late kill of that group, leave that
// program running, while another child's group, still running, ends.
TEST(ChildRegistry, AGroupsIdHandedToAnotherProgramIsLeftAloneWhileTheChildrenEnd)
{
    if (!ProcessWithId::possible())
        GTEST_SKIP() << "choosing a process id needs root";
    // The leader's orphaned member comes to this process, which reaps it: the group empties at once.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const auto restore = qScopeGuard([] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        qunsetenv("VORN_NO_GROUP_PIDFD");
    });
    TempHome home;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        take(road);
        ASSERT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));

        ChildProcess running;
        ASSERT_TRUE(
            running.start(groupShell(u"sleep 30 & echo $! > '%1/running.pid'; wait"_s.arg(home.path()))));
        const qint64 runningMember = readPid(home.path() + u"/running.pid"_s);
        QFile::remove(home.path() + u"/running.pid"_s);

        ChildProcess leader;
        bool leaderEnded = false;
        QObject::connect(&leader, &ChildProcess::finished, [&] { leaderEnded = true; });
        ASSERT_TRUE(leader.start(groupShell(u"sleep 1 & echo $! > '%1/member.pid'"_s.arg(home.path()))));
        const pid_t id = pid_t(leader.processId());
        const qint64 member = readPid(home.path() + u"/member.pid"_s);
        QFile::remove(home.path() + u"/member.pid"_s);
        ASSERT_TRUE(TestWait::until([&] { return leaderEnded; }));
        ASSERT_FALSE(gone(member)) << "the member outlives its leader";
        ASSERT_EQ(::waitpid(pid_t(member), nullptr, 0), pid_t(member));
        ASSERT_TRUE(gone(id)) << "the group is empty and its id free";

        const pid_t other = ProcessWithId::start(id, {u"/bin/sleep"_s, u"60"_s});
        ASSERT_EQ(other, id);
        const auto endOther = qScopeGuard([other] {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        });

        ChildRegistry::terminateAll();
        EXPECT_TRUE(TestWait::until([&] {
            return !running.isRunning() && TestProcess::ended(runningMember);
        })) << "the running child's group ends at the quit";
        ::waitpid(pid_t(runningMember), nullptr, 0);
        ChildRegistry::killAll();
        EXPECT_FALSE(ChildRegistry::signal(id, SIGKILL));
        TestWait::spin(200);
        EXPECT_FALSE(TestProcess::ended(other)) << "the program given the id was signalled";
        EXPECT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
    }
}

// The quit reaches what a child started in a session of its own (a CLI's background shell), which the
// child's group signal misses: it is asked to end with the child, listed until it has, and killed with the
// rest when it will not end. Both the kernel's roads.
TEST(ChildRegistry, TheQuitEndsWhatAChildStartedInASessionOfItsOwn)
{
    const auto restore = qScopeGuard([] { qunsetenv("VORN_NO_GROUP_PIDFD"); });
    const struct {
        const char* name;
        QString away;
        bool endsWhenAsked;
    } cases[] = {
        {"ends when asked", u"exec sleep 300"_s, true},
        // An ignored signal stays ignored across exec.
        {"ignores SIGTERM", u"trap \"\" TERM; exec sleep 300"_s, false},
    };
    for (const Road& road : kRoads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            take(road);
            ASSERT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
            TempHome home;
            ChildProcess child;
            // Backgrounded by a shell without job control, setsid leads no group and does not fork: the id
            // written is the away process's own.
            ASSERT_TRUE(child.start(groupShell(
                u"cd '%1'; setsid sh -c 'echo $$ > away.pid; %2' & wait"_s.arg(home.path(), c.away))));
            const qint64 away = readPid(home.path() + u"/away.pid"_s);
            const auto endAway = qScopeGuard([away] { ::kill(pid_t(away), SIGKILL); });
            ASSERT_TRUE(TestWait::until([&] {
                const std::optional<ProcessStat> stat = readProcessStat(pid_t(away));
                return stat && stat->session == pid_t(away) &&
                       TempHome::readFile(u"/proc/%1/comm"_s.arg(away)).trimmed() == "sleep";
            }));

            ChildRegistry::terminateAll();
            EXPECT_TRUE(TestWait::until([&] { return !child.isRunning(); }));
            if (c.endsWhenAsked) {
                EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(away); }))
                    << "the quit's SIGTERM missed what the child started away from its group";
                EXPECT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
                continue;
            }
            EXPECT_FALSE(TestProcess::ended(away));
            EXPECT_EQ(ChildRegistry::count(), 1) << "the quit would not wait for it";
            ChildRegistry::killAll();
            EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(away); }))
                << "the quit's SIGKILL missed it";
            EXPECT_TRUE(TestWait::until([] { return ChildRegistry::count() == 0; }));
        }
    }
}

// What a child started, found through the child: its group's members, and with everything also what left
// the group for a session of its own; never a process the test started beside it.
TEST(OwnedProcesses, FindsWhatAChildStartedAndNothingElse)
{
    TempHome home;
    QProcess unrelated;
    unrelated.start(u"/bin/sleep"_s, {u"30"_s});
    ASSERT_TRUE(unrelated.waitForStarted(TestWait::childTimeoutMs));
    const auto endUnrelated = qScopeGuard([&] {
        unrelated.kill();
        unrelated.waitForFinished();
    });
    ChildProcess child;
    ASSERT_TRUE(child.start(groupShell(u"cd '%1'; sleep 30 & echo $! > member.pid; "
                                       u"setsid sleep 30 & echo $! > away.pid; wait"_s.arg(home.path()))));
    const auto endChild = qScopeGuard([&] {
        ChildRegistry::signal(child.processId(), SIGKILL);
        TestWait::until([&] { return !child.isRunning(); });
    });
    const qint64 member = readPid(home.path() + u"/member.pid"_s);
    const qint64 away = readPid(home.path() + u"/away.pid"_s);
    // setsid forks first when it leads a group; it does not here, so the id is the sleep's once it runs.
    ASSERT_TRUE(TestWait::until([&] {
        const std::optional<ProcessStat> stat = readProcessStat(pid_t(away));
        return stat && stat->session == pid_t(away);
    }));
    const ProcessHandle leader = ProcessHandle::open(pid_t(child.processId()));
    ASSERT_TRUE(leader.valid());

    const auto pids = [&](OwnedProcesses::Reach reach) {
        QList<qint64> found;
        for (const ProcessHandle& one : OwnedProcesses::find({{&leader, pid_t(child.processId())}}, reach))
            found.append(one.pid());
        std::sort(found.begin(), found.end());
        return found;
    };
    QList<qint64> inGroup{child.processId(), member};
    QList<qint64> everything{child.processId(), member, away};
    std::sort(inGroup.begin(), inGroup.end());
    std::sort(everything.begin(), everything.end());
    EXPECT_EQ(pids(OwnedProcesses::Reach::group), inGroup);
    EXPECT_EQ(pids(OwnedProcesses::Reach::everything), everything);
    ::kill(pid_t(away), SIGKILL);
}

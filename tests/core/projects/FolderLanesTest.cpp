#include <core/projects/FolderLanes.h>

#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include <sched.h>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

// Holds the work that waits on it until let go, as a call into a mount that stopped answering does.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting = 0;

    void pass()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        opened.wait(lock, [this] { return open; });
    }
    void letGo()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace

// A folder whose work hangs holds its own lane only: the next job of that folder waits behind it, another
// folder's jobs run meanwhile, and no second thread is taken for the hung folder.
TEST(FolderLanes, AHungFolderHoldsUpOnlyItsOwnLane)
{
    Gate gate;
    const QString hung = u"/lanes/hung"_s;
    QFuture<int> first = FolderLanes::run(hung, [&gate] {
        gate.pass();
        return 1;
    });
    std::atomic<int> behind = 0;
    QFuture<int> second = FolderLanes::run(hung, [&behind] { return ++behind; });
    ASSERT_TRUE(TestWait::until([&] { return gate.waiting == 1; }));

    QFuture<int> other = FolderLanes::run(u"/lanes/other"_s, [] { return 7; });
    ASSERT_TRUE(TestWait::until([&] { return other.isFinished(); }));
    EXPECT_EQ(other.result(), 7);
    TestWait::spin(100);
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(behind, 0) << "the folder's next job waits behind the hung one";
    EXPECT_EQ(FolderLanes::busyLanes(), 1);

    gate.letGo();
    ASSERT_TRUE(TestWait::until([&] { return second.isFinished(); }));
    EXPECT_EQ(first.result(), 1);
    EXPECT_EQ(second.result(), 1);
    EXPECT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
}

// The same question asked while it is out gets the first answer; a reload asked while one waits joins it
// with its newer work, and one asked while it runs is read after it.
TEST(FolderLanes, AQuestionAskedAgainSharesItsAnswerAndReloadsJoinTheOneThatWaits)
{
    const struct {
        const char* name;
        FolderLanes::Repeat repeat;
        // The first call's answer, then those of two calls made while it runs.
        QList<int> answers;
        int runs;
    } cases[] = {
        {"every call runs", FolderLanes::Repeat::every, {1, 20, 30}, 3},
        {"the same question shares the answer", FolderLanes::Repeat::share, {1, 1, 1}, 1},
        {"a reload runs once more, with the newest work", FolderLanes::Repeat::newest, {1, 30, 30}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        const QString lane = u"/lanes/"_s + QString::fromUtf8(c.name);
        std::atomic<int> runs = 0;
        QList<QFuture<int>> answers;
        answers << FolderLanes::run(lane, u"list"_s, c.repeat, [&] {
            gate.pass();
            return ++runs;
        });
        ASSERT_TRUE(TestWait::until([&] { return gate.waiting == 1; }));
        EXPECT_TRUE(FolderLanes::pending(lane, u"list"_s));
        for (int call = 2; call <= 3; ++call)
            answers << FolderLanes::run(lane, u"list"_s, c.repeat, [&runs, call] {
                ++runs;
                return call * 10;
            });
        gate.letGo();
        for (const QFuture<int>& answer : answers)
            ASSERT_TRUE(TestWait::until([&] { return answer.isFinished(); }));
        QList<int> got;
        for (const QFuture<int>& answer : answers)
            got << answer.result();
        EXPECT_EQ(got, c.answers);
        EXPECT_EQ(runs, c.runs);
        EXPECT_FALSE(FolderLanes::pending(lane, u"list"_s));
    }
    EXPECT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
}

// Whether a folder answers is told by how long its running job has waited on something since it last
// heard from it: a job at its own work is slow, and so is one a busy machine keeps from a processor, but
// neither is silent. A job that waits is silent all along.
TEST(FolderLanes, OnlyTheTimeAJobWaitsOnSomethingIsSilence)
{
    const auto threadCpuMs = [] {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1000000;
    };
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int core = 0;
    while (!CPU_ISSET(core, &mine))
        ++core;

    const struct {
        const char* name;
        bool works;
        // A busy loop of a process of its own runs on the one core the job is kept to.
        bool sharesACore;
    } cases[] = {
        {"at work", true, false},
        {"at work on a core a busy loop shares", true, true},
        {"waiting on something", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lane = u"/lanes/silence/"_s + QString::fromUtf8(c.name);
        QProcess busy;
        if (c.sharesACore) {
            busy.start(u"/bin/sh"_s, {u"-c"_s, u"while :; do :; done"_s});
            ASSERT_TRUE(busy.waitForStarted(TestWait::childTimeoutMs));
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            ASSERT_EQ(sched_setaffinity(pid_t(busy.processId()), sizeof one, &one), 0);
        }
        const auto endBusy = qScopeGuard([&busy] {
            busy.kill();
            busy.waitForFinished();
        });
        Gate gate;
        std::atomic<bool> worked = false;
        std::atomic<bool> asked = false;
        std::atomic<qint64> tookMs = 0;
        const QFuture<void> job = FolderLanes::run(lane, [&] {
            cpu_set_t before;
            sched_getaffinity(0, sizeof before, &before);
            if (c.sharesACore) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                sched_setaffinity(0, sizeof one, &one);
            }
            QElapsedTimer took;
            took.start();
            if (c.works) {
                const qint64 from = threadCpuMs();
                while (threadCpuMs() - from < 400) {
                }
                tookMs = took.elapsed();
                worked = true;
                // Still at work while it is asked.
                while (!asked) {
                }
            } else {
                gate.pass();
            }
            // The pool's thread goes on to other lanes.
            sched_setaffinity(0, sizeof before, &before);
        });
        if (c.works) {
            ASSERT_TRUE(TestWait::until([&] { return worked.load(); }));
            const qint64 silent = FolderLanes::silentForMs(lane);
            asked = true;
            EXPECT_GE(tookMs, 300) << "400 ms of work took less time than that";
            EXPECT_LT(silent, 200) << "the job had taken " << tookMs
                                   << " ms, all of it at work or waiting for a "
                                      "processor";
        } else {
            ASSERT_TRUE(TestWait::until([&] { return gate.waiting == 1; }));
            EXPECT_TRUE(TestWait::until([&] { return FolderLanes::silentForMs(lane) >= 400; }));
            gate.letGo();
        }
        ASSERT_TRUE(TestWait::until([&] { return job.isFinished(); }));
    }
    EXPECT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
}

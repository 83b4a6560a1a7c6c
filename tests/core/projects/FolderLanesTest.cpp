#include <core/projects/FolderLanes.h>

#include "support/Wait.h"

#include <QFuture>

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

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
    EXPECT_TRUE(FolderLanes::waitForDone(5000));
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
    EXPECT_TRUE(FolderLanes::waitForDone(5000));
}

#include "RuntimeFixture.h"

#include <core/audit/AuditEvent.h>

#include "support/Wait.h"

#include <QSignalSpy>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// An audit log whose appends fail with "no space left" while `failing` is set (read on the appending thread).
struct FlakyDisk {
    std::atomic<bool> failing = true;
    AuditLogger::WriteFunction write()
    {
        return [this](int fd, const void* data, size_t size) -> ssize_t {
            if (failing) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        };
    }
};

// Logs and waits until the lines have been appended, or have failed to be.
void logTimes(Runtime& runtime, int times)
{
    for (int i = 0; i < times; ++i)
        runtime.auditLogger().log(AuditEvent::info(u"event"_s));
    ASSERT_TRUE(runtime.auditLogger().waitForWrites(TestWait::defaultTimeoutMs));
}

} // namespace

TEST(RuntimeAuditBanner, ShownDismissedShownAgainOnGrowthAndClearedOnRecovery)
{
    RuntimeFixture f;
    FlakyDisk disk;
    Runtime& runtime = f.make(disk.write());
    logTimes(runtime, 3);
    runtime.refreshAuditWriteFailure();
    ASSERT_TRUE(runtime.auditWriteFailure());
    EXPECT_EQ(runtime.auditWriteFailure()->count, 3);
    EXPECT_TRUE(runtime.auditWriteFailure()->detail().contains(u" — 누적 3건. "_s));

    runtime.dismissAuditWriteFailureBanner();
    EXPECT_FALSE(runtime.auditWriteFailure());
    runtime.refreshAuditWriteFailure();
    EXPECT_FALSE(runtime.auditWriteFailure()) << "dismissed at this count";

    logTimes(runtime, 1);
    runtime.refreshAuditWriteFailure();
    ASSERT_TRUE(runtime.auditWriteFailure());
    EXPECT_EQ(runtime.auditWriteFailure()->count, 4);

    // Recovery clears the banner and forgets the dismissal: the next failure shows at once.
    runtime.dismissAuditWriteFailureBanner();
    disk.failing = false;
    logTimes(runtime, 1);
    runtime.refreshAuditWriteFailure();
    EXPECT_FALSE(runtime.auditWriteFailure());
    disk.failing = true;
    logTimes(runtime, 1);
    runtime.refreshAuditWriteFailure();
    EXPECT_TRUE(runtime.auditWriteFailure());
}

TEST(RuntimeAuditBanner, RefreshPublishesOnlyChanges)
{
    RuntimeFixture f;
    FlakyDisk disk;
    Runtime& runtime = f.make(disk.write());
    QSignalSpy changed(&runtime, &Runtime::auditWriteFailureChanged);
    runtime.refreshAuditWriteFailure();
    EXPECT_EQ(changed.count(), 0);
    logTimes(runtime, 2);
    runtime.refreshAuditWriteFailure();
    runtime.refreshAuditWriteFailure();
    EXPECT_EQ(changed.count(), 1);
}

// A failure surfaces through the watch loop without anyone asking, and the loop stops with stop().
TEST(RuntimeAuditBanner, WatchLoopRepublishesOnItsTimerUntilStopped)
{
    RuntimeFixture f;
    FlakyDisk disk;
    disk.failing = false;
    Runtime& runtime = f.make(disk.write());
    runtime.start();
    EXPECT_FALSE(runtime.auditWriteFailure());
    runtime.startAuditWatch(std::chrono::milliseconds(20));

    // The start's own lines written before the disk fails.
    ASSERT_TRUE(runtime.auditLogger().waitForWrites(TestWait::defaultTimeoutMs));
    disk.failing = true;
    logTimes(runtime, 1);
    EXPECT_FALSE(runtime.auditWriteFailure()) << "the loop sleeps first, then looks";
    ASSERT_TRUE(TestWait::until([&] { return runtime.auditWriteFailure().has_value(); }));
    EXPECT_EQ(runtime.auditWriteFailure()->count, 1);

    runtime.stop();
    logTimes(runtime, 2);
    TestWait::spin(100);
    EXPECT_EQ(runtime.auditWriteFailure()->count, 1);
}

TEST(RuntimeAuditBanner, StartPublishesTheFailuresOfItsOwnLines)
{
    RuntimeFixture f;
    FlakyDisk disk;
    Runtime& runtime = f.make(disk.write());
    runtime.start();
    // The started line and the messenger lines after it, told as each has failed to reach the file.
    ASSERT_TRUE(TestWait::until([&] {
        return runtime.auditWriteFailure() &&
               runtime.auditWriteFailure()->count == RuntimeFixture::plainStartLines().size();
    })) << (runtime.auditWriteFailure() ? runtime.auditWriteFailure()->count : -1);
}

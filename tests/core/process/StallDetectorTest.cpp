// The stall detector that the test main switches on: a handler holding up the event loop is reported
// with its event and the main thread's stack; a loop that turns, or a test body between waits, is not.

#include <core/process/StallDetector.h>

#include "support/Wait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(StallDetector, OnlyAHandlerThatHoldsTheLoopIsReportedWithItsEventAndStack)
{
    ASSERT_TRUE(StallDetector::isInstalled()) << "the test main switches it on";
    const std::chrono::milliseconds before = StallDetector::threshold();
    StallDetector::install(300ms);
    struct Case {
        const char* name;
        std::function<void()> act;
        bool stall;
    };
    QObject context;
    QElapsedTimer held;
    qint64 heldMs = 0;
    const Case cases[] = {
        {"a timer's handler that sleeps until the watchdog has told the stall",
         [&] {
             bool slept = false;
             // Held until told rather than for a fixed time: a busy machine can keep the watchdog's thread
             // from a processor for longer than any fixed sleep.
             QTimer::singleShot(10, &context, [&slept, &held, &heldMs] {
                 held.start();
                 QDeadlineTimer deadline(TestWait::defaultTimeoutMs);
                 QThread::msleep(400);
                 while (StallDetector::stalls().isEmpty() && !deadline.hasExpired())
                     QThread::msleep(10);
                 heldMs = held.elapsed();
                 slept = true;
             });
             // The watchdog tells the stall's end once it sees the loop turn again.
             ASSERT_TRUE(TestWait::until([&] {
                 const QList<StallDetector::Stall> stalls = StallDetector::stalls();
                 return slept && !stalls.isEmpty() && stalls.last().ended;
             }));
         },
         true},
        {"a test body that sleeps 800 ms between waits",
         [] {
             TestWait::spin(100);
             QThread::msleep(800);
             TestWait::spin(400);
         },
         false},
        {"a loop that keeps turning", [] { TestWait::spin(800); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallDetector::clear();
        c.act();
        const QList<StallDetector::Stall> stalls = StallDetector::stalls();
        ASSERT_EQ(stalls.size(), c.stall ? 1 : 0) << StallDetector::describe(stalls).toStdString();
        if (!c.stall)
            continue;
        const StallDetector::Stall& stall = stalls.first();
        EXPECT_TRUE(stall.ended);
        // The stall runs from the last turn of the loop before the handler to the first after it.
        EXPECT_GE(heldMs, 400);
        EXPECT_GE(stall.durationMs, heldMs);
        EXPECT_TRUE(stall.event.startsWith(QStringLiteral("QEvent::Timer → "))) << stall.event.toStdString();
#if defined(__GLIBC__)
        EXPECT_TRUE(stall.stack.join(u'\n').contains(QStringLiteral("QCoreApplication")))
            << stall.stack.join(u'\n').toStdString();
#endif
    }
    StallDetector::clear();
    StallDetector::install(before);
}

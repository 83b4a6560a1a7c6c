// The probe the "no stall" tests bound the main thread with: it counts what the main thread did in each
// event's delivery (its CPU time), and how long it waited there, not what a busy machine adds;
// a test body between waits is no delivery, an event sent from a handler is part of it, and an event loop
// run inside a handler delivers events of its own.

#include "support/LoopWorkProbe.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Works on the calling thread until it has spent `ms` of its own CPU time, however long a busy machine takes.
void work(qint64 ms)
{
    const qint64 until = LoopWorkProbe::threadCpuUs() + ms * 1000;
    while (LoopWorkProbe::threadCpuUs() < until) {
    }
}

// Works for `ms` when it receives an event of its own.
class Worker : public QObject {
public:
    explicit Worker(qint64 ms) : m_ms(ms) {}
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        work(m_ms);
        return true;
    }

private:
    qint64 m_ms;
};

} // namespace

TEST(LoopWorkProbe, CountsWhatEachDeliveryDidAndWaitedNotWhatTheMachineAdded)
{
    struct Case {
        const char* name;
        // Runs in a handler the loop calls (or, with `inBody`, in the test body between waits).
        std::function<void()> act;
        bool inBody;
        qint64 cpuAtLeastMs, cpuBelowMs, waitAtLeastMs, waitBelowMs;
    };
    Worker worker(150);
    const Case cases[] = {
        {"a handler that works 300 ms", [] { work(300); }, false, 250, 1000, 0, 100},
        {"a handler that sleeps 300 ms", [] { QThread::msleep(300); }, false, 0, 100, 250, 1000},
        {"a test body that works 300 ms between waits", [] { work(300); }, true, 0, 100, 0, 100},
        {"a test body that sleeps 300 ms between waits", [] { QThread::msleep(300); }, true, 0, 100, 0, 100},
        {"a handler that works 150 ms and sends an event worked on for 150 ms",
         [&] {
             work(150);
             QEvent event(QEvent::User);
             QCoreApplication::sendEvent(&worker, &event);
         },
         false, 250, 1000, 0, 100},
        {"a handler that works 200 ms around a loop of its own whose handler works 300 ms",
         [] {
             work(100);
             QEventLoop loop;
             QTimer::singleShot(0, &loop, [&loop] {
                 work(300);
                 loop.quit();
             });
             loop.exec();
             work(100);
         },
         false, 250, 450, 0, 100},
        {"a handler that sleeps 150 ms and asks a question whose stand-in is up for 400 ms",
         [] {
             QThread::msleep(150);
             const LoopWorkProbe::Aside up;
             QThread::msleep(400);
         },
         false, 0, 100, 100, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopWorkProbe probe;
        if (c.inBody) {
            TestWait::spin(20);
            c.act();
            TestWait::spin(20);
        } else {
            bool done = false;
            QTimer::singleShot(0, [&] {
                c.act();
                done = true;
            });
            ASSERT_TRUE(TestWait::until([&] { return done; }));
        }
        EXPECT_GE(probe.longestMs(), c.cpuAtLeastMs) << probe.describe().toStdString();
        EXPECT_LT(probe.longestMs(), c.cpuBelowMs) << probe.describe().toStdString();
        EXPECT_GE(probe.longestWaitMs(), c.waitAtLeastMs) << probe.describe().toStdString();
        EXPECT_LT(probe.longestWaitMs(), c.waitBelowMs) << probe.describe().toStdString();
        EXPECT_GE(probe.totalMs(), probe.longestMs());
    }
}

// A span of a test body: the main thread's CPU time and how long it waited.
TEST(LoopWorkProbe, ASpanCountsTheBodysWorkAndWaits)
{
    const LoopWorkProbe::Span worked;
    work(200);
    EXPECT_GE(worked.cpuMs(), 190);
    EXPECT_LT(worked.waitedMs(), 100);

    const LoopWorkProbe::Span slept;
    QThread::msleep(200);
    EXPECT_LT(slept.cpuMs(), 100);
    EXPECT_GE(slept.waitedMs(), 190);
}

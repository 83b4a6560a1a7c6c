#include "Wait.h"

#include <core/process/WorkPool.h>
#include <core/projects/FolderLanes.h>
#include <core/storage/StateFileWriter.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace TestWait {

bool until(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

namespace {

// What a finished job posts (its future's end, then what its watcher calls) takes a few turns of the loop.
void deliverPosted()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

bool lanesIdle(int timeoutMs)
{
    const bool idle = until([] { return FolderLanes::busyLanes() == 0; }, timeoutMs);
    deliverPosted();
    return idle;
}

bool poolIdle(int timeoutMs)
{
    const bool idle = until(
        [] {
            return QThreadPool::globalInstance()->activeThreadCount() == 0 && WorkPool::busyThreads() == 0;
        },
        timeoutMs);
    deliverPosted();
    return idle;
}

bool stateWritten(int timeoutMs)
{
    // What is told of a write may ask the next one (a store written once another has landed): idle only
    // when nothing more is asked once the outcomes are delivered.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!until(StateFileWriter::idle, int(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
        deliverPosted();
        if (StateFileWriter::idle())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

bool laidOut(QWidget* top, int timeoutMs)
{
    struct Place {
        QPointer<QWidget> widget;
        QRect geometry;
        bool visible = false;
        bool operator==(const Place&) const = default;
    };
    const auto places = [top] {
        std::vector<Place> all;
        if (!top)
            return all;
        all.push_back({top, top->geometry(), top->isVisible()});
        for (QWidget* widget : top->findChildren<QWidget*>())
            all.push_back({widget, widget->geometry(), widget->isVisible()});
        return all;
    };
    // Layouts are redone by posted events, each turn sending those of the turn before: a few turns in a row
    // without a change are the end of it.
    constexpr int restfulTurns = 3;
    QDeadlineTimer deadline(timeoutMs);
    std::vector<Place> last = places();
    for (int still = 0; still < restfulTurns;) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::vector<Place> now = places();
        still = now == last ? still + 1 : 0;
        last = std::move(now);
    }
    return true;
}

bool timersFired(QObject* owner, int times, int timeoutMs)
{
    struct Watched {
        QPointer<QTimer> timer;
        std::shared_ptr<int> fired;
        QMetaObject::Connection counting;
    };
    std::vector<Watched> watched;
    for (QTimer* timer : owner->findChildren<QTimer*>()) {
        if (!timer->isActive())
            continue;
        auto fired = std::make_shared<int>(0);
        watched.push_back({timer, fired, QObject::connect(timer, &QTimer::timeout, [fired] { ++*fired; })});
    }
    // A timer stopped meanwhile has nothing more to check.
    const bool done = until(
        [&] {
            return std::all_of(watched.cbegin(), watched.cend(), [times](const Watched& w) {
                return *w.fired >= times || !w.timer || !w.timer->isActive();
            });
        },
        timeoutMs);
    for (const Watched& w : watched)
        QObject::disconnect(w.counting);
    return done;
}

} // namespace TestWait

#include "FolderLanes.h"

#include <core/process/ProcessGrace.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace FolderLanes {

namespace {

struct Lane {
    std::deque<std::shared_ptr<Detail::Job>> waiting;
    std::shared_ptr<Detail::Job> running;
    // A thread works the lane: from the first job queued on an idle lane until none is left.
    bool worked = false;
};

struct Lanes {
    QMutex mutex;
    QHash<QString, std::shared_ptr<Lane>> byFolder;
    QThreadPool* threads = nullptr;
    // The look at the running jobs' threads: started with the first job, asleep while no job runs.
    bool looking = false;
    QWaitCondition jobStarted;
};

qint64 now()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// How often heard() looks at what its thread has spent: a walk hears from its folder at every entry.
constexpr qint64 busyLookEveryMs = 50;
// How often the running jobs' threads are looked at for calls that came back: the error of every
// silentForMs().
constexpr unsigned long turnLookEveryMs = 100;

// The job this thread runs, for heard().
thread_local Detail::Job* t_running = nullptr;
// The lane this thread works.
thread_local Lane* t_lane = nullptr;
// The folder of the lane this thread works, in the file system's encoding.
thread_local const char* t_laneFolder = nullptr;

Lanes& lanes()
{
    // Left alive at exit on purpose: the application waits for its own pool when it ends, and a thread in a
    // hung mount never comes back.
    static Lanes* const all = [] {
        auto* made = new Lanes;
        made->threads = new QThreadPool;
        // One thread per lane with work: a thread in a hung mount stays, the others come and go.
        made->threads->setMaxThreadCount(1024);
        made->threads->setExpiryTimeout(30000);
        return made;
    }();
    return *all;
}

// A look at the job's thread made at `at`, which found it put on a processor `turns` times in all: a count
// grown since the last look means a call it waited on came back since then, word from its folder. It is
// taken as heard at that last look, the earliest it could have been: the error is at most the time between
// two looks, on the side of silence. A look read before the last one changes nothing. Under the lanes'
// lock.
void noteTurns(Detail::Job& job, qint64 turns, qint64 at)
{
    if (job.turns < 0 || turns < job.turns || at < job.turnsAt)
        return;
    if (turns > job.turns)
        job.heardAt = std::max<qint64>(job.heardAt.load(), job.turnsAt);
    job.turns = turns;
    job.turnsAt = at;
}

// Looks at every running job's thread now and then (noteTurns()), so that what silentForMs() tells is
// never further off than that, whoever asks and however seldom. Runs for the life of the process, asleep
// while no job runs.
void lookAtTurns()
{
    Lanes& all = lanes();
    struct Looked {
        // Only compared with the lanes' running jobs, never followed: the job may have ended meanwhile.
        const Detail::Job* job = nullptr;
        qint64 thread = 0;
        qint64 turns = -1;
    };
    std::vector<Looked> looked;
    for (;;) {
        looked.clear();
        {
            QMutexLocker lock(&all.mutex);
            for (const std::shared_ptr<Lane>& lane : std::as_const(all.byFolder))
                if (lane->running)
                    looked.push_back({lane->running.get(), lane->running->thread});
            if (looked.empty()) {
                all.jobStarted.wait(&all.mutex);
                continue;
            }
        }
        for (Looked& each : looked)
            each.turns = ProcessGrace::threadSchedule(each.thread).turns;
        const qint64 at = now();
        {
            QMutexLocker lock(&all.mutex);
            for (const std::shared_ptr<Lane>& lane : std::as_const(all.byFolder)) {
                Detail::Job* job = lane->running.get();
                if (!job)
                    continue;
                // A job that started since, or whose thread went on to another job, is not looked at here.
                const auto found = std::ranges::find_if(looked, [job](const Looked& each) {
                    return each.job == job && each.thread == job->thread;
                });
                if (found != looked.end())
                    noteTurns(*job, found->turns, at);
            }
        }
        QThread::msleep(turnLookEveryMs);
    }
}

void work(const QString& folder, const std::shared_ptr<Lane>& lane)
{
    Lanes& all = lanes();
    // A lane beside a folder works for that folder too.
    const QByteArray native = QFile::encodeName(folder.section(QLatin1Char('\n'), 0, 0));
    t_laneFolder = native.constData();
    const qint64 thread = ::gettid();
    for (;;) {
        std::shared_ptr<Detail::Job> job;
        // Looked at outside the lock: a read of /proc, just before the job starts.
        const ProcessGrace::ThreadSchedule schedule = ProcessGrace::threadSchedule(thread);
        const qint64 busyAt = now();
        {
            QMutexLocker lock(&all.mutex);
            lane->running.reset();
            if (lane->waiting.empty()) {
                lane->worked = false;
                if (all.byFolder.value(folder) == lane)
                    all.byFolder.remove(folder);
                t_laneFolder = nullptr;
                return;
            }
            job = lane->waiting.front();
            lane->waiting.pop_front();
            lane->running = job;
            job->heardAt = now();
            job->thread = thread;
            job->busyNs = schedule.busyNs;
            job->busyAt = busyAt;
            job->turns = schedule.turns;
            job->turnsAt = busyAt;
            all.jobStarted.wakeAll();
        }
        t_running = job.get();
        t_lane = lane.get();
        job->run();
        t_running = nullptr;
        t_lane = nullptr;
    }
}

} // namespace

void Detail::ending()
{
    if (!t_lane || !t_running)
        return;
    QMutexLocker lock(&lanes().mutex);
    if (t_lane->running.get() == t_running)
        t_lane->running.reset();
}

std::any Detail::submit(const QString& folder, const QString& key, const Decide& decide)
{
    Lanes& all = lanes();
    QMutexLocker lock(&all.mutex);
    std::shared_ptr<Lane>& lane = all.byFolder[folder];
    if (!lane)
        lane = std::make_shared<Lane>();
    Job* waiting = nullptr;
    if (!key.isEmpty())
        for (const std::shared_ptr<Job>& job : lane->waiting)
            if (job->key == key)
                waiting = job.get();
    Job* running =
        !key.isEmpty() && lane->running && lane->running->key == key ? lane->running.get() : nullptr;
    std::any answer;
    if (std::shared_ptr<Job> job = decide(waiting, running, answer)) {
        lane->waiting.push_back(std::move(job));
        if (!lane->worked) {
            lane->worked = true;
            all.threads->start([folder, kept = lane] { work(folder, kept); });
        }
        if (!std::exchange(all.looking, true))
            std::thread(lookAtTurns).detach();
    }
    return answer;
}

QString beside(const QString& folder, const QString& what)
{
    // A lane's name is only a key; the line feed keeps it apart from the lanes named by a folder.
    return folder + QLatin1Char('\n') + what;
}

qint64 silentForMs(const QString& folder)
{
    Lanes& all = lanes();
    qint64 thread = 0;
    {
        QMutexLocker lock(&all.mutex);
        const std::shared_ptr<Lane> lane = all.byFolder.value(folder);
        if (!lane || !lane->running)
            return 0;
        thread = lane->running->thread;
    }
    // Looked at outside the lock: a read of /proc.
    const ProcessGrace::ThreadSchedule schedule = ProcessGrace::threadSchedule(thread);
    const qint64 at = now();
    qint64 heardAt = 0;
    qint64 busyAt = 0;
    qint64 busyBefore = -1;
    {
        QMutexLocker lock(&all.mutex);
        const std::shared_ptr<Lane> lane = all.byFolder.value(folder);
        if (!lane || !lane->running)
            return 0;
        Detail::Job& job = *lane->running;
        if (job.thread == thread)
            noteTurns(job, schedule.turns, at);
        heardAt = job.heardAt;
        busyAt = job.busyAt;
        busyBefore = job.thread == thread ? job.busyNs : -1;
    }
    const qint64 busyNs = schedule.busyNs;
    const qint64 sinceHeard = std::max<qint64>(at - heardAt, 0);
    // Where the kernel does not say (or the thread has moved on to another lane's job), every moment
    // without word counts.
    if (busyBefore < 0 || busyNs < busyBefore)
        return sinceHeard;
    // Since the last look, which is at most a few tens of milliseconds before the word itself.
    const qint64 waitedOn = at - busyAt - (busyNs - busyBefore) / 1000000;
    return std::clamp<qint64>(waitedOn, 0, sinceHeard);
}

void heard()
{
    if (!t_running)
        return;
    const qint64 at = now();
    t_running->heardAt = at;
    // Only this thread writes busyAt, so it reads it without the lock.
    if (at - t_running->busyAt < busyLookEveryMs)
        return;
    const qint64 busyNs = ProcessGrace::threadBusyNs(t_running->thread);
    QMutexLocker lock(&lanes().mutex);
    t_running->busyNs = busyNs;
    t_running->busyAt = at;
}

const char* folderOfThisThread()
{
    return t_laneFolder;
}

bool pending(const QString& folder, const QString& key)
{
    Lanes& all = lanes();
    QMutexLocker lock(&all.mutex);
    const std::shared_ptr<Lane> lane = all.byFolder.value(folder);
    if (!lane)
        return false;
    if (lane->running && lane->running->key == key)
        return true;
    for (const std::shared_ptr<Detail::Job>& job : lane->waiting)
        if (job->key == key)
            return true;
    return false;
}

int busyLanes()
{
    Lanes& all = lanes();
    QMutexLocker lock(&all.mutex);
    int busy = 0;
    for (const std::shared_ptr<Lane>& lane : std::as_const(all.byFolder))
        busy += lane->worked ? 1 : 0;
    return busy;
}

bool waitForDone(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (busyLanes() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    // Every lane is idle: the pool only holds threads that wait for work, and lets them go.
    return lanes().threads->waitForDone(
        deadline.isForever() ? -1 : int(std::max<qint64>(deadline.remainingTime(), 0)));
}

} // namespace FolderLanes

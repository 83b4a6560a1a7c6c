#include "StateFileWriter.h"

#include "core/projects/ProjectFolder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThreadPool>
#include <QWaitCondition>

#include <deque>

namespace StateFileWriterDetail {

// What the writers' thread reaches of one writer: the object its outcomes are told through (none once the
// writer is gone), and what it keeps of a file that failed to load.
struct Link {
    QMutex mutex;
    QObject* context = nullptr;
    // Read and cleared on the asking thread only.
    StateFileWriter* writer = nullptr;
    JsonStateFile::Privacy privacy = JsonStateFile::Privacy::Shared;
    JsonStateFile::WriteFunction write;

    // Never held across a file call: the asking thread reads it.
    mutable QMutex guardMutex;
    bool unreadable = false;
    std::optional<QString> preservedCopy;
    std::optional<QString> refusal;

    // From the writers' thread: tells the writer, on its own thread, what became of a write.
    static void tell(const std::shared_ptr<Link>& link, quint64 seq, const StateFileWriter::Outcome& outcome)
    {
        QMutexLocker lock(&link->mutex);
        if (!link->context)
            return;
        QMetaObject::invokeMethod(link->context, [link, seq, outcome] {
            if (link->writer)
                link->writer->decide(seq, outcome);
        });
    }
};

struct Job {
    std::shared_ptr<Link> link;
    // The newest write of its writer this job holds.
    quint64 seq = 0;
    StateFileWriter::Text text;
    std::function<void()> afterLanding;
    // An append's work (no writer, no text): run as it stands.
    std::function<void()> work;
    bool running = false;
};

// The writes of one file, whoever asked them, in order; the first one is the one running.
struct Queue {
    QString path;
    QMutex mutex;
    QWaitCondition changed;
    std::deque<std::shared_ptr<Job>> jobs;
    bool runner = false;
};

} // namespace StateFileWriterDetail

using StateFileWriterDetail::Job;
using StateFileWriterDetail::Link;
using StateFileWriterDetail::Queue;

namespace {

// Every write of the process, for the quit's drain. Taken after a queue's lock, never before it.
struct All {
    QMutex mutex;
    QWaitCondition progress;
    qint64 jobs = 0;
    quint64 finished = 0;
    // Counts each answer the disk gave a write: a call of it that returned.
    quint64 answers = 0;
    // The last drain gave up, and no write has finished since.
    bool gaveUp = false;
};

All& all()
{
    static All* const instance = new All;
    return *instance;
}

void countJobs(int change, bool finished)
{
    All& a = all();
    QMutexLocker lock(&a.mutex);
    a.jobs += change;
    if (finished) {
        ++a.finished;
        a.gaveUp = false;
    }
    a.progress.wakeAll();
}

void noteAnswer()
{
    All& a = all();
    QMutexLocker lock(&a.mutex);
    ++a.answers;
    a.progress.wakeAll();
}

QThreadPool* writerThreads()
{
    // Left alive at exit on purpose, as vorn's other pool: destroying it would wait for a write caught in a
    // disk that stopped answering.
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(16);
        made->setExpiryTimeout(30000);
        return made;
    }();
    return threads;
}

struct Registry {
    QMutex mutex;
    QHash<QString, std::weak_ptr<Queue>> queues;
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

// One queue per file, shared by every writer of it in the process, so that the writes a later owner of the
// file asks never land before those of an earlier one.
std::shared_ptr<Queue> queueFor(const QString& path, bool make)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (std::shared_ptr<Queue> found = r.queues.value(path).lock())
        return found;
    if (!make)
        return nullptr;
    auto made = std::make_shared<Queue>();
    made->path = path;
    // Files no writer holds any more are forgotten as others come.
    r.queues.removeIf([](const auto& entry) { return entry.value().expired(); });
    r.queues.insert(path, made);
    return made;
}

// Whether a later write of the same writer waits behind `job`, which makes its text stale.
bool overtaken(Queue& queue, const Job& job)
{
    QMutexLocker lock(&queue.mutex);
    for (const std::shared_ptr<Job>& each : queue.jobs)
        if (each.get() != &job && each->link == job.link)
            return true;
    return false;
}

// Keeps a copy of a file that failed to load before anything replaces it; the failure when none was made.
StateFileWriter::Outcome keepUnreadable(const QString& path, Link& link)
{
    {
        QMutexLocker lock(&link.guardMutex);
        if (!link.unreadable)
            return std::nullopt;
    }
    std::optional<QString> copy;
    if (QFileInfo::exists(path)) {
        copy = JsonStateFile::preserveCopy(path);
        if (!copy) {
            QMutexLocker lock(&link.guardMutex);
            return StateFileWriter::Failure{
                link.refusal.value_or(QStringLiteral("읽지 못한 %1의 사본을 남기지 못해 그 파일을 덮어쓰지 "
                                                     "않았습니다: %2")
                                          .arg(QFileInfo(path).fileName(), path))};
        }
    }
    // Gone meanwhile, there is nothing left to lose.
    QMutexLocker lock(&link.guardMutex);
    link.unreadable = false;
    if (copy)
        link.preservedCopy = copy;
    return std::nullopt;
}

void runQueue(const std::shared_ptr<Queue>& queue)
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            QMutexLocker lock(&queue->mutex);
            if (queue->jobs.empty()) {
                queue->runner = false;
                queue->changed.wakeAll();
                return;
            }
            job = queue->jobs.front();
            job->running = true;
        }
        if (job->work) {
            job->work();
            noteAnswer();
            QMutexLocker lock(&queue->mutex);
            queue->jobs.pop_front();
            countJobs(-1, true);
            queue->changed.wakeAll();
            continue;
        }
        StateFileWriter::Outcome outcome = keepUnreadable(queue->path, *job->link);
        noteAnswer();
        bool landed = false;
        if (!outcome) {
            const auto text = job->text();
            noteAnswer();
            if (!text) {
                outcome = text.error();
            } else {
                const auto committed = JsonStateFile::commitIfWanted(
                    queue->path, *text, job->link->privacy, [&] { return !overtaken(*queue, *job); },
                    job->link->write, noteAnswer);
                if (!committed)
                    outcome = committed.error();
                else
                    landed = *committed;
            }
        }
        if (landed && job->afterLanding)
            job->afterLanding();
        // One that gave way is told by the write that took its place.
        if (landed || outcome)
            Link::tell(job->link, job->seq, outcome);
        QMutexLocker lock(&queue->mutex);
        queue->jobs.pop_front();
        countJobs(-1, true);
        queue->changed.wakeAll();
    }
}

} // namespace

StateFileWriter::StateFileWriter(QString path, JsonStateFile::Privacy privacy,
                                 JsonStateFile::WriteFunction write)
    : m_link(std::make_shared<Link>()), m_queue(queueFor(path, true))
{
    m_link->context = new QObject;
    m_link->writer = this;
    m_link->privacy = privacy;
    m_link->write = std::move(write);
}

StateFileWriter::~StateFileWriter()
{
    QObject* context = nullptr;
    {
        QMutexLocker lock(&m_link->mutex);
        context = std::exchange(m_link->context, nullptr);
        m_link->writer = nullptr;
    }
    // What was posted to it goes with it.
    delete context;
}

const QString& StateFileWriter::path() const
{
    return m_queue->path;
}

void StateFileWriter::write(Text text, Done done)
{
    ask(std::move(text), {}, std::move(done));
}

void StateFileWriter::write(Text text, std::function<void()> afterLanding, Done done)
{
    ask(std::move(text), std::move(afterLanding), std::move(done));
}

void StateFileWriter::writeJson(QJsonValue value, Done done)
{
    ask([value = std::move(
             value)]() -> std::expected<QByteArray, Failure> { return JsonStateFile::encode(value); },
        {}, std::move(done));
}

void StateFileWriter::ask(Text text, std::function<void()> afterLanding, Done done)
{
    const quint64 seq = ++m_asked;
    m_waiting.append({seq, std::move(done)});
    bool start = false;
    {
        QMutexLocker lock(&m_queue->mutex);
        // A write of this writer that has not begun holds an older text: this one takes its place.
        std::shared_ptr<Job> waiting;
        for (auto it = m_queue->jobs.rbegin(); it != m_queue->jobs.rend(); ++it) {
            if ((*it)->link == m_link) {
                if (!(*it)->running)
                    waiting = *it;
                break;
            }
        }
        if (waiting) {
            waiting->seq = seq;
            waiting->text = std::move(text);
            waiting->afterLanding = std::move(afterLanding);
        } else {
            auto job = std::make_shared<Job>();
            job->link = m_link;
            job->seq = seq;
            job->text = std::move(text);
            job->afterLanding = std::move(afterLanding);
            m_queue->jobs.push_back(std::move(job));
            // Counted before the writers' thread can see it, so that the drain never finds it missing.
            countJobs(1, false);
        }
        start = !std::exchange(m_queue->runner, true);
    }
    if (start)
        writerThreads()->start([queue = m_queue] { runQueue(queue); });
}

void StateFileWriter::append(const QString& path, std::function<void()> work)
{
    const std::shared_ptr<Queue> queue = queueFor(path, true);
    bool start = false;
    {
        QMutexLocker lock(&queue->mutex);
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        queue->jobs.push_back(std::move(job));
        countJobs(1, false);
        start = !std::exchange(queue->runner, true);
    }
    if (start)
        writerThreads()->start([queue] { runQueue(queue); });
}

void StateFileWriter::decide(quint64 seq, const Outcome& outcome)
{
    // A failure while a later write is asked is that one's to decide: it holds the same change.
    if (outcome && seq < m_asked)
        return;
    QList<Waiting> decided;
    while (!m_waiting.isEmpty() && m_waiting.first().seq <= seq)
        decided.append(m_waiting.takeFirst());
    for (const Waiting& each : decided)
        if (each.done)
            each.done(outcome);
}

bool StateFileWriter::settled() const
{
    return m_waiting.isEmpty();
}

bool StateFileWriter::waitForWrites(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_queue->mutex);
    const auto mine = [this] {
        for (const std::shared_ptr<Job>& job : m_queue->jobs)
            if (job->link == m_link)
                return true;
        return false;
    };
    while (mine())
        if (!m_queue->changed.wait(&m_queue->mutex, deadline))
            return !mine();
    return true;
}

void StateFileWriter::markUnreadable()
{
    QMutexLocker lock(&m_link->guardMutex);
    m_link->unreadable = true;
}

void StateFileWriter::clearUnreadable()
{
    QMutexLocker lock(&m_link->guardMutex);
    m_link->unreadable = false;
}

bool StateFileWriter::holdsUnreadableFile() const
{
    QMutexLocker lock(&m_link->guardMutex);
    return m_link->unreadable;
}

std::optional<QString> StateFileWriter::preservedCopyPath() const
{
    QMutexLocker lock(&m_link->guardMutex);
    return m_link->preservedCopy;
}

void StateFileWriter::setRefusal(QString refusal)
{
    QMutexLocker lock(&m_link->guardMutex);
    m_link->refusal = std::move(refusal);
}

bool StateFileWriter::waitForPath(const QString& path, int timeoutMs)
{
    const std::shared_ptr<Queue> queue = queueFor(path, false);
    if (!queue)
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&queue->mutex);
    while (!queue->jobs.empty())
        if (!queue->changed.wait(&queue->mutex, deadline))
            return queue->jobs.empty();
    return true;
}

bool StateFileWriter::idle()
{
    All& a = all();
    QMutexLocker lock(&a.mutex);
    return a.jobs == 0;
}

QStringList StateFileWriter::pendingPaths()
{
    QList<std::shared_ptr<Queue>> queues;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        for (const std::weak_ptr<Queue>& each : std::as_const(r.queues))
            if (std::shared_ptr<Queue> queue = each.lock())
                queues.append(std::move(queue));
    }
    QStringList paths;
    for (const std::shared_ptr<Queue>& queue : std::as_const(queues)) {
        QMutexLocker lock(&queue->mutex);
        if (!queue->jobs.empty())
            paths.append(queue->path);
    }
    paths.sort();
    return paths;
}

void StateFileWriter::answered()
{
    noteAnswer();
}

quint64 StateFileWriter::answersSoFar()
{
    All& a = all();
    QMutexLocker lock(&a.mutex);
    return a.answers;
}

bool StateFileWriter::drain(int silentMs, int atMostMs, const std::function<void()>& meanwhile)
{
    if (silentMs < 0)
        silentMs = ProjectFolder::notAnsweringAfterMs();
    All& a = all();
    QElapsedTimer total;
    total.start();
    QElapsedTimer silent;
    silent.start();
    quint64 answers = 0;
    {
        QMutexLocker lock(&a.mutex);
        // A drain that gave up found the disk not answering: one more waits only once a write has ended.
        if (a.gaveUp)
            return false;
        answers = a.answers;
    }
    for (;;) {
        {
            QMutexLocker lock(&a.mutex);
            if (a.jobs == 0)
                return true;
            // Slow is not dead: the silence is how long the disk has not answered a call of a write.
            if (a.answers != answers) {
                answers = a.answers;
                silent.restart();
            }
            const qint64 left = std::min(silentMs - silent.elapsed(), atMostMs - total.elapsed());
            if (left <= 0) {
                a.gaveUp = true;
                return false;
            }
            if (!meanwhile) {
                a.progress.wait(&a.mutex, QDeadlineTimer(std::min<qint64>(left, 50)));
                continue;
            }
        }
        meanwhile();
    }
}

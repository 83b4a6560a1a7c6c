#pragma once
// The one executor of file work on project folders, and on any folder or file a user points at. Work is
// queued on the lane of a folder and runs there one job at a time, on a thread the lane holds only while it
// has work, so a folder on a mount that stopped answering holds up its own lane and nothing else. A question
// asked again while its answer is out gets that answer, and a reload asked while one waits joins it. Nothing
// waits for these threads at quit: a call into a hung mount may never return. A lane holds only calls into
// its folder, so whether the folder answers is judged by how long the running job has gone without word
// from it (silentForMs), never by how long a job waited in the queue, and only by time its thread spent
// waiting on something: a job at work, or kept from a processor by a busy machine, is slow, not silent.
// Every call of the job that comes back is word from the folder, whoever made it: the kernel counts each
// time the job's thread is put back on a processor, so a job of many slow calls is slow, not silent.

#include <QFuture>
#include <QPromise>
#include <QString>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace FolderLanes {

enum class Repeat {
    // Every call is a job of its own.
    every,
    // A call while a job of the same key waits or runs gets that job's answer.
    share,
    // A call while a job of the same key waits replaces its work and gets its answer; while one runs, one
    // more is queued after it, so the answer reads the folder as it is after the call.
    newest,
};

namespace Detail {

struct Job {
    QString key;
    // QFuture<R> of the job, handed to every call that joins it.
    std::any future;
    // std::function<R()>, replaced by a newer call of `newest` while the job waits.
    std::shared_ptr<void> work;
    std::function<void()> run;
    // When the job last had word from its folder (its start, a call of it that came back, or heard()), on
    // the lanes' clock.
    std::atomic<qint64> heardAt = 0;
    // The thread running the job, and what it had spent on a processor and waiting for one (`busyNs`) at
    // `busyAt` on the lanes' clock, looked at when the job starts and at most every few tens of
    // milliseconds it hears from the folder; written and read under the lanes' lock.
    qint64 thread = 0;
    qint64 busyAt = 0;
    qint64 busyNs = -1;
    // How many times the thread had been put on a processor when last looked at, and when that look was
    // made; the count only grows. Written and read under the lanes' lock.
    qint64 turns = -1;
    qint64 turnsAt = 0;
};

// Decides under the lanes' lock: given the waiting and the running job of the key (either may be null), sets
// the answer and returns a job to queue, or none.
using Decide = std::function<std::shared_ptr<Job>(Job* waiting, Job* running, std::any& answer)>;
std::any submit(const QString& lane, const QString& key, const Decide& decide);

// Said by the running job once its work is done and before its answer is given: whoever has the answer
// finds the job no longer out, so a question asked then is asked anew rather than handed that answer.
void ending();

template <typename R> void fulfil(QPromise<R>& promise, std::function<R()>& work)
{
    if constexpr (std::is_void_v<R>) {
        work();
        ending();
    } else {
        R result = work();
        ending();
        promise.addResult(std::move(result));
    }
    promise.finish();
}

} // namespace Detail

// Runs `work` on the lane of `folder`, after what is queued there. A key names the question for `share` and
// `newest`; calls of one key must return the same type.
template <typename F>
QFuture<std::invoke_result_t<std::decay_t<F>>> run(const QString& folder, const QString& key, Repeat repeat,
                                                   F&& work)
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto fresh = std::make_shared<std::function<R()>>(std::forward<F>(work));
    const std::any answer = Detail::submit(
        folder, key,
        [&](Detail::Job* waiting, Detail::Job* running, std::any& out) -> std::shared_ptr<Detail::Job> {
            if (waiting && repeat != Repeat::every) {
                if (repeat == Repeat::newest)
                    *std::static_pointer_cast<std::function<R()>>(waiting->work) = std::move(*fresh);
                out = waiting->future;
                return nullptr;
            }
            if (running && repeat == Repeat::share) {
                out = running->future;
                return nullptr;
            }
            auto promise = std::make_shared<QPromise<R>>();
            promise->start();
            auto job = std::make_shared<Detail::Job>();
            job->key = key;
            job->future = promise->future();
            job->work = fresh;
            job->run = [promise, fresh] { Detail::fulfil<R>(*promise, *fresh); };
            out = job->future;
            return job;
        });
    return std::any_cast<QFuture<R>>(answer);
}

// The name of a lane beside the folder's own, for work that must not hold up the calls into the folder: a
// child with time limits of its own (git) waits there, and holds up only what waits for it.
QString beside(const QString& folder, const QString& what);

// A job of its own on the lane of `folder`.
template <typename F> QFuture<std::invoke_result_t<std::decay_t<F>>> run(const QString& folder, F&& work)
{
    return run(folder, QString(), Repeat::every, std::forward<F>(work));
}

// A job of its own whose work is handed whether its answer is still wanted (false once the future is
// cancelled), to stop early.
template <typename F> auto runCancellable(const QString& folder, F&& work)
{
    using R = std::invoke_result_t<std::decay_t<F>, const std::function<bool()>&>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    auto body = std::make_shared<std::decay_t<F>>(std::forward<F>(work));
    auto job = std::make_shared<Detail::Job>();
    job->future = promise->future();
    job->run = [promise, body] {
        const std::function<bool()> wanted = [raw = promise.get()] { return !raw->isCanceled(); };
        R result = (*body)(wanted);
        Detail::ending();
        promise->addResult(std::move(result));
        promise->finish();
    };
    Detail::submit(folder, QString(), [&job](Detail::Job*, Detail::Job*, std::any& out) {
        out = job->future;
        return job;
    });
    return promise->future();
}

// How long the job running on the lane of `folder` has gone without word from the folder: since it began,
// since a call of it last came back (its thread is looked at every tenth of a second, and one seen put back
// on a processor is taken as heard at the look before), or since it last said it heard from it. 0 while
// nothing runs there.
qint64 silentForMs(const QString& folder);
// Said by a job after a call that came back, where the kernel does not count its thread's turns: the folder
// answers, however long the whole job takes.
void heard();

// The folder whose lane the calling thread works (for a lane beside a folder, that folder), in the file
// system's encoding; null on any other thread. Neither locks nor allocates: a file call may ask it.
const char* folderOfThisThread();

// Whether a job of `key` waits or runs on the lane of `folder`.
bool pending(const QString& folder, const QString& key);
// How many lanes hold a thread now.
int busyLanes();
// For tests: waits up to `msecs` until every lane is idle, then lets the idle threads go, so the next jobs
// run on threads made from then on. False when a lane was still busy.
bool waitForDone(int msecs);

} // namespace FolderLanes

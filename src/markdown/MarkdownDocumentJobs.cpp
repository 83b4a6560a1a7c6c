// The model's work on the lane of its folder: every read, write and watch of the request… operations and of
// the file events, one job at a time, on copies of the buffer. What is asked for while a job runs is queued
// and answered after it; a job's result is applied on the main thread as the direct operation would apply
// it.

#include "DocumentPaths.h"
#include "MarkdownDocumentModel.h"
#include "MarkdownFileWriter.h"

#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/StateFileWriter.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QTimer>

using DocumentPaths::fileExists;
using namespace Qt::StringLiterals;

namespace {

// What became of a job that ran on its lane.
enum Fate { jobRunning, jobFinished, jobAbandoned };

// Jobs given up on while they ran, by lane. Never destroyed: a job may end on its lane after the statics.
QMutex& abandonedLock()
{
    static auto* lock = new QMutex;
    return *lock;
}

QHash<QString, int>& abandonedByLane()
{
    static auto* lanes = new QHash<QString, int>;
    return *lanes;
}

void countAbandoned(const QString& lane, int change)
{
    const QMutexLocker locker(&abandonedLock());
    QHash<QString, int>& lanes = abandonedByLane();
    if ((lanes[lane] += change) <= 0)
        lanes.remove(lane);
}

} // namespace

int MarkdownDocumentModel::abandonedJobs(const QString& folder)
{
    const QMutexLocker locker(&abandonedLock());
    return abandonedByLane().value(folder);
}

bool MarkdownDocumentModel::writing() const
{
    return m_job && (m_job->kind == Job::Kind::save || m_job->kind == Job::Kind::flush);
}

void MarkdownDocumentModel::abandonJob()
{
    // Counted before it is marked, so the job's own end (which uncounts it) never comes first.
    if (!m_job)
        return;
    countAbandoned(lane(), 1);
    int expected = jobRunning;
    if (!m_job->fate->compare_exchange_strong(expected, jobAbandoned))
        countAbandoned(lane(), -1);
}

void MarkdownDocumentModel::withdrawWrites(Landed landed)
{
    bool wasLanding = false;
    {
        const std::lock_guard lock(m_gate->mutex);
        ++m_gate->epoch;
        wasLanding = m_gate->landing;
    }
    // The file held the saved text until this write began: that is what it gets back.
    if (wasLanding && landed == Landed::undone && !m_undo)
        m_undo = m_savedText;
}

bool MarkdownDocumentModel::withdrawn(const Job& job)
{
    if (!job.gate)
        return false;
    const std::lock_guard lock(job.gate->mutex);
    return job.gate->epoch != job.epoch;
}

bool MarkdownDocumentModel::land(const Job& job)
{
    if (!job.gate)
        return true;
    {
        const std::lock_guard lock(job.gate->mutex);
        if (job.gate->epoch != job.epoch)
            return false;
        job.gate->landing = true;
    }
    // Told on the main thread, where the owner is looked at.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [gate = job.gate] {
                if (auto* model = qobject_cast<MarkdownDocumentModel*>(gate->owner.data()))
                    emit model->landing();
            },
            Qt::QueuedConnection);
    return true;
}

void MarkdownDocumentModel::landed(const Job& job)
{
    if (!job.gate)
        return;
    const std::lock_guard lock(job.gate->mutex);
    job.gate->landing = false;
}

bool MarkdownDocumentModel::isLanding() const
{
    const std::lock_guard lock(m_gate->mutex);
    return m_gate->landing;
}

bool MarkdownDocumentModel::writingWanted() const
{
    if (!writing())
        return false;
    const std::lock_guard lock(m_gate->mutex);
    return m_gate->landing || m_gate->epoch == m_job->epoch;
}

bool MarkdownDocumentModel::folderSilent() const
{
    return m_stalled || abandonedJobs(lane()) > 0;
}

QFuture<std::optional<QString>> MarkdownDocumentModel::copyAside(EvacuationReason reason)
{
    pullEdits();
    if (!isDirty())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> told = promise->future();
    const auto work = [promise, self = QPointer<MarkdownDocumentModel>(this), path = m_path, text = m_text,
                       base = m_savedText, folders = rescueFolders, reason, kept = place] {
        const Evacuated said = evacuate(path, text, base, folders, reason, false, kept);
        // Said, and told, on the main thread, where the model lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [promise, self, said] {
                if (self) {
                    self->say(said.infoLines, said.errorLines);
                    self->m_lastEvacuation = said.copy;
                }
                promise->addResult(said.copy);
                promise->finish();
            },
            Qt::QueuedConnection);
    };
    // Without a rescue folder nothing is touched: only the loss is said.
    if (rescueFolders.isEmpty())
        work();
    else
        StateFileWriter::append(rescueFolders.first(), work);
    return told;
}

void MarkdownDocumentModel::keepAside()
{
    pullEdits();
    cancelAutosave();
    withdrawWrites(Landed::undone);
    m_saveQueued = false;
    m_queuedForce = false;
    m_flushQueued = false;
    m_keptVersion = m_textVersion;
}

bool MarkdownDocumentModel::isKeptAside() const
{
    return m_keptVersion == m_textVersion;
}

void MarkdownDocumentModel::discardEdits()
{
    pullEdits();
    cancelAutosave();
    withdrawWrites(Landed::undone);
    // A save asked for meanwhile would write the edits too, or the saved text over an outside change.
    m_saveQueued = false;
    m_queuedForce = false;
    m_flushQueued = false;
    m_firstDirtyAt.reset();
    setText(m_savedText);
}

void MarkdownDocumentModel::takeBack(const QString& text, const QString& base)
{
    if (m_job) {
        whenSettled([this, text, base] { takeBack(text, base); });
        return;
    }
    pullEdits();
    if (m_cut || m_loading)
        return;
    cancelAutosave();
    withdrawWrites();
    if (DocumentPaths::sameText(base, m_savedText) || DocumentPaths::sameText(text, m_savedText)) {
        setText(text);
        scheduleAutosave();
        return;
    }
    // The file changed since the edits were kept: the buffer holds them over the text they were made on, as
    // under an outside change, so every automatic save holds and the user chooses.
    setText(text);
    setSavedText(base);
    setConflict(DocumentConflict::externalChange);
    onLogInfo(
        u"md kept edits taken back over a changed file: "_s + m_path +
        u" — 보관한 뒤 파일이 바뀌어, 되살린 편집을 저장하지 않고 둔다(덮어쓸지는 사람이 골라야 한다)."_s);
}

void MarkdownDocumentModel::requestLoad()
{
    pullEdits();
    // The user reads the file again: the edits of a write still on the lane are not written after all.
    withdrawWrites();
    if (m_job) {
        m_loadQueued = true;
        return;
    }
    startJob(Job::Kind::load);
    if (!m_job)
        return;
    if (m_job->done->tryAcquire(1, openWaitMs)) {
        finishJob(m_job->id);
        return;
    }
    if (!std::exchange(m_loading, true))
        emit loadingChanged();
}

void MarkdownDocumentModel::requestOpen()
{
    stopWatching();
    m_watchRequested = true;
    requestLoad();
}

void MarkdownDocumentModel::requestWatch()
{
    m_watchRequested = true;
    startJob(Job::Kind::watch);
}

void MarkdownDocumentModel::requestCheck()
{
    pullEdits();
    startJob(Job::Kind::check);
}

void MarkdownDocumentModel::requestSave(bool force)
{
    pullEdits();
    cancelAutosave();
    if (m_cut) {
        noteCutSave();
        return;
    }
    startJob(Job::Kind::save, force);
}

void MarkdownDocumentModel::requestFlush()
{
    pullEdits();
    cancelAutosave();
    // A flush of this very buffer under way answers this one too.
    if (m_job && m_job->kind == Job::Kind::flush && m_job->textVersion == m_textVersion)
        return;
    if (isDirty())
        startJob(Job::Kind::flush);
}

void MarkdownDocumentModel::onFileEvent()
{
    pullEdits();
    startJob(Job::Kind::check);
}

void MarkdownDocumentModel::whenSettled(std::function<void()> then)
{
    if (!m_job) {
        then();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &MarkdownDocumentModel::settled, this, [once, then = std::move(then)] {
        QObject::disconnect(*once);
        then();
    });
}

void MarkdownDocumentModel::closeInBackground(QObject* keeper)
{
    pullEdits();
    // The editor that handed edits over goes with its owner.
    pullEdits = [] {};
    cancelAutosave();
    stopWatching();
    m_closing = true;
    setParent(keeper);
    requestFlush();
    whenSettled([this] {
        emit closed();
        deleteLater();
    });
}

MarkdownDocumentModel::Waited MarkdownDocumentModel::waitForJob(int patienceMs,
                                                                const QDeadlineTimer& ceiling) const
{
    // Looked at again now and then: the lane says how long its running job has gone without word from the
    // folder, whichever job that is.
    constexpr qint64 lookEveryMs = 50;
    for (;;) {
        const qint64 silent = FolderLanes::silentForMs(lane());
        if (silent >= patienceMs)
            return Waited::silent;
        // Past the ceiling a folder heard of lately answers; a call that has long gone unanswered is given
        // the rest of its patience.
        if (ceiling.hasExpired() && silent < patienceMs / 2)
            return Waited::busy;
        qint64 step = std::min(qint64(patienceMs) - silent, lookEveryMs);
        if (!ceiling.hasExpired())
            step = std::min(step, ceiling.remainingTime());
        if (m_job->done->tryAcquire(1, int(std::max<qint64>(step, 1))))
            return Waited::done;
    }
}

QFuture<std::optional<QString>> MarkdownDocumentModel::keepAsideForQuit()
{
    pullEdits();
    cancelAutosave();
    if (!isDirty())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Said as the model stands; the file is not looked at from here.
    const bool silent = folderSilent() && m_job;
    EvacuationReason reason = EvacuationReason::writeFailed;
    if (silent)
        reason = EvacuationReason::notAnswering;
    else if (m_job)
        reason = EvacuationReason::onItsWay;
    else if (m_conflict == DocumentConflict::missing)
        reason = EvacuationReason::missing;
    else if (m_conflict == DocumentConflict::unreadable)
        reason = EvacuationReason::unreadable;
    else if (m_conflict == DocumentConflict::externalChange)
        reason = EvacuationReason::externalChange;
    // Nothing waits for a job on a silent folder at the end either.
    if (silent && !m_gaveUp) {
        m_gaveUp = true;
        abandonJob();
    }
    QFuture<std::optional<QString>> copy = copyAside(reason);
    withdrawWrites();
    m_saveQueued = false;
    m_queuedForce = false;
    m_flushQueued = false;
    m_keptVersion = m_textVersion;
    return copy;
}

bool MarkdownDocumentModel::isChangingFile() const
{
    return isLanding() || m_undo.has_value() || (m_job && m_job->kind == Job::Kind::undo);
}

MarkdownDocumentModel::Job MarkdownDocumentModel::makeJob(Job::Kind kind, bool force)
{
    Job job;
    job.kind = kind;
    job.force = force;
    // The opening read and a write that lands while nothing is watched arm the watch the owner asked for;
    // a change event always re-arms it, before the read.
    job.arm = kind == Job::Kind::check || kind == Job::Kind::watch ||
              ((kind == Job::Kind::load || kind == Job::Kind::save) && m_watchRequested && m_watch < 0);
    job.path = m_path;
    job.text = m_text;
    job.savedText = m_savedText;
    job.readLimit = readLimit;
    job.headLimit = headLimit;
    if (job.arm || kind == Job::Kind::folderEvent)
        job.events = events()->handle();
    job.dirWatchPath = m_dirWatchPath;
    job.dirWatchInode = m_dirWatchInode;
    job.dirWatchAnchor = m_dirWatchAnchor;
    job.rescueFolders = rescueFolders;
    job.place = place;
    job.conflict = m_conflict;
    job.gate = m_gate;
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->owner = this;
        job.epoch = m_gate->epoch;
    }
    if (kind == Job::Kind::undo) {
        job.text = *m_undo;
        job.savedText = m_savedText;
        job.gate.reset();
    }
    return job;
}

void MarkdownDocumentModel::startJob(Job::Kind kind, bool force)
{
    // Edits kept aside are written by no automatic save; the user's own save still writes them.
    if ((kind == Job::Kind::flush || (kind == Job::Kind::save && !force)) && isKeptAside())
        return;
    if (m_job) {
        switch (kind) {
        case Job::Kind::load:
            m_loadQueued = true;
            break;
        case Job::Kind::save:
            m_saveQueued = true;
            m_queuedForce = m_queuedForce || force;
            break;
        case Job::Kind::check:
            m_checkQueued = true;
            break;
        case Job::Kind::folderEvent:
            m_folderQueued = true;
            break;
        case Job::Kind::flush:
            m_flushQueued = true;
            break;
        case Job::Kind::watch:
            m_watchQueued = true;
            break;
        case Job::Kind::undo:
            // Started once the job under way has ended (m_undo stays set).
            break;
        }
        return;
    }
    const Job job = makeJob(kind, force);
    const quint64 id = ++m_jobCount;
    const quint64 version = m_textVersion;
    const quint64 generation = m_watchGeneration;
    auto* watcher = new QFutureWatcher<JobResult>(this);
    connect(watcher, &QFutureWatcher<JobResult>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        finishJob(id);
    });
    auto done = std::make_shared<QSemaphore>();
    auto fate = std::make_shared<std::atomic<int>>(jobRunning);
    m_job = Running{id,
                    kind,
                    version,
                    FolderLanes::run(lane(),
                                     [job, version, generation, done, fate, lane = lane()] {
                                         JobResult result = runJob(job);
                                         result.textVersion = version;
                                         result.watchGeneration = generation;
                                         done->release();
                                         if (fate->exchange(jobFinished) == jobAbandoned)
                                             countAbandoned(lane, -1);
                                         return result;
                                     }),
                    done,
                    fate,
                    job.epoch};
    watcher->setFuture(m_job->future);
    // Told by the folder's silence while this job is out, not by how long it has waited in the queue.
    ProjectFolder::tellWhenSilent(
        this, lane(), ProjectFolder::notAnsweringAfterMs(), [this, id] { return m_job && m_job->id == id; },
        [this] { setStalled(true); });
}

void MarkdownDocumentModel::setStalled(bool stalled)
{
    if (std::exchange(m_stalled, stalled) != stalled)
        emit stalledChanged();
}

MarkdownDocumentModel::JobResult MarkdownDocumentModel::runJob(const Job& job)
{
    JobResult result;
    result.job = job;
    switch (job.kind) {
    case Job::Kind::load:
        if (job.arm)
            result.arm = DocumentWatch::file(job.events, job.path);
        FolderLanes::heard();
        result.existed = fileExists(job.path);
        FolderLanes::heard();
        result.disk = readFile(job.path, job.readLimit, job.headLimit);
        break;
    case Job::Kind::check:
        // Armed before the read, as handleExternalChange() does.
        result.arm = DocumentWatch::file(job.events, job.path);
        FolderLanes::heard();
        runCheck(job, result);
        break;
    case Job::Kind::folderEvent:
        result.existed = fileExists(job.path);
        FolderLanes::heard();
        if (result.existed) {
            result.arm = DocumentWatch::file(job.events, job.path);
            FolderLanes::heard();
            runCheck(job, result);
        } else if (job.dirWatchPath && DocumentWatch::isStale(job.path, *job.dirWatchPath, job.dirWatchInode,
                                                              job.dirWatchAnchor)) {
            result.arm = DocumentWatch::folder(job.events, job.path);
        }
        break;
    case Job::Kind::watch:
        result.arm = DocumentWatch::file(job.events, job.path);
        break;
    case Job::Kind::save:
        runSave(job, result);
        FolderLanes::heard();
        if (job.arm && result.write == JobResult::Write::written)
            result.arm = DocumentWatch::file(job.events, job.path);
        break;
    case Job::Kind::flush:
        runFlush(job, result);
        break;
    case Job::Kind::undo:
        runUndo(job, result);
        break;
    }
    return result;
}

bool MarkdownDocumentModel::findTarget(const Job& job, JobResult& result)
{
    // The file a link leads to, and how many names it has (a write in place keeps them one file).
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(job.path);
    FolderLanes::heard();
    if (target.kind != MarkdownFileWriter::Target::Kind::resolved) {
        result.write = JobResult::Write::unresolved;
        result.hops = target.hops;
        return false;
    }
    result.url = target.url;
    result.links = MarkdownFileWriter::hardLinkCount(target.url);
    FolderLanes::heard();
    return true;
}

void MarkdownDocumentModel::runUndo(const Job& job, JobResult& result)
{
    // The file gets back its text only while it holds what was written: a change since stays.
    if (!findTarget(job, result))
        return;
    const auto undone = MarkdownFileWriter::writeIfUnchanged(
        result.url, job.savedText.toUtf8(), job.text.toUtf8(), MarkdownFileWriter::modeFor(result.links));
    if (!undone) {
        result.write = JobResult::Write::failed;
        result.error = undone.error().message;
        return;
    }
    result.write = *undone ? JobResult::Write::written : JobResult::Write::none;
}

void MarkdownDocumentModel::runCheck(const Job& job, JobResult& result)
{
    result.disk = readFile(job.path, job.readLimit, job.headLimit);
    if (result.disk.kind == DiskRead::Kind::text && !result.disk.cut) {
        result.diskIsText = DocumentPaths::sameText(result.disk.text, job.text);
        result.diskIsSaved = DocumentPaths::sameText(result.disk.text, job.savedText);
    }
}

void MarkdownDocumentModel::runSave(const Job& job, JobResult& result)
{
    // The steps of save(), on copies; the lane hears of the folder after each of its calls.
    result.existed = fileExists(job.path);
    FolderLanes::heard();
    if (result.existed) {
        result.disk = readFile(job.path, job.readLimit, job.headLimit);
        FolderLanes::heard();
        if (result.disk.kind != DiskRead::Kind::text)
            return;
        result.diskIsSaved = DocumentPaths::sameText(result.disk.text, job.savedText);
        result.diskIsText = DocumentPaths::sameText(result.disk.text, job.text);
        if (!job.force && (result.disk.cut || (!result.diskIsSaved && !result.diskIsText)))
            return;
    } else if (!job.force) {
        return;
    }
    if (!findTarget(job, result))
        return;
    // The job may have waited long on its lane (a folder that did not answer) while the user let the edits
    // go: looked at before the write begins, and again just before it changes the file.
    if (withdrawn(job)) {
        result.write = JobResult::Write::withdrawn;
        return;
    }
    // Marked landing from here until the main thread has taken the result (finishJob), so edits let go
    // meanwhile find the write landed or landing, and have it undone.
    const auto written = MarkdownFileWriter::writeIfWanted(result.url, job.text.toUtf8(),
                                                           MarkdownFileWriter::modeFor(result.links),
                                                           [&job] { return land(job); });
    if (!written) {
        result.write = JobResult::Write::failed;
        result.error = written.error().message;
        return;
    }
    result.write = *written ? JobResult::Write::written : JobResult::Write::withdrawn;
}

void MarkdownDocumentModel::runFlush(const Job& job, JobResult& result)
{
    // The steps of flushOrEvacuate(): the automatic save, and when it writes nothing, the side copy.
    runSave(job, result);
    FolderLanes::heard();
    // Edits let go are kept nowhere either: a copy would offer them back.
    if (result.write == JobResult::Write::written || result.write == JobResult::Write::withdrawn ||
        withdrawn(job))
        return;
    EvacuationReason reason = EvacuationReason::writeFailed;
    if (!fileExists(job.path))
        reason = EvacuationReason::missing;
    else if (result.disk.kind != DiskRead::Kind::text)
        reason = EvacuationReason::unreadable;
    else if (result.write == JobResult::Write::none)
        reason = EvacuationReason::externalChange;
    result.evacuated =
        evacuate(job.path, job.text, job.savedText, job.rescueFolders, reason, true, job.place);
}

void MarkdownDocumentModel::finishJob(quint64 id)
{
    pullEdits();
    if (!m_job || m_job->id != id)
        return;
    const JobResult result = m_job->future.result();
    m_job.reset();
    m_gaveUp = false;
    setStalled(false);
    landed(result.job);
    applyResult(result);
    const bool wroteBuffer = result.write == JobResult::Write::written && result.job.kind != Job::Kind::undo;
    // A closing model's buffer no longer changes: a write that landed a text it has since left is followed
    // by one of the buffer.
    if (m_closing && wroteBuffer && isDirty() && !m_undo)
        m_flushQueued = true;
    // What was typed while the write ran waits for its own autosave.
    if (wroteBuffer && isDirty() && !m_conflict && !hasPendingAutosave() && !m_saveQueued && !m_flushQueued &&
        !m_closing && !m_undo)
        scheduleAutosave();
    startQueued();
    if (!m_job)
        emit settled();
}

void MarkdownDocumentModel::startQueued()
{
    if (m_job)
        return;
    // A write that landed as its edits were let go is undone before anything else reads or writes.
    if (m_undo) {
        startJob(Job::Kind::undo);
        return;
    }
    if (std::exchange(m_loadQueued, false) && !m_closing) {
        // A read of the file answers every save and check that was asked for meanwhile.
        m_saveQueued = false;
        m_queuedForce = false;
        m_checkQueued = false;
        m_folderQueued = false;
        requestLoad();
        return;
    }
    if (std::exchange(m_flushQueued, false)) {
        m_saveQueued = false;
        m_queuedForce = false;
        requestFlush();
        if (m_job)
            return;
    }
    if (std::exchange(m_saveQueued, false)) {
        const bool force = std::exchange(m_queuedForce, false);
        if (force || isDirty())
            requestSave(force);
        if (m_job)
            return;
    }
    if (m_closing)
        return;
    if (std::exchange(m_checkQueued, false)) {
        m_folderQueued = false;
        startJob(Job::Kind::check);
        return;
    }
    if (std::exchange(m_folderQueued, false)) {
        startJob(Job::Kind::folderEvent);
        return;
    }
    if (std::exchange(m_watchQueued, false) && m_watchRequested)
        startJob(Job::Kind::watch);
}

void MarkdownDocumentModel::settle()
{
    pullEdits();
    if (!m_job)
        return;
    m_job->future.waitForFinished();
    const JobResult result = m_job->future.result();
    m_job.reset();
    setStalled(false);
    landed(result.job);
    // The caller reads or writes at once, which answers what was asked for meanwhile.
    m_saveQueued = false;
    m_queuedForce = false;
    m_checkQueued = false;
    m_folderQueued = false;
    m_loadQueued = false;
    m_flushQueued = false;
    applyResult(result);
    // A write that landed as its edits were let go is undone at once too.
    if (m_undo) {
        JobResult undo;
        undo.job = makeJob(Job::Kind::undo, false);
        runUndo(undo.job, undo);
        applyUndo(undo);
    }
    emit settled();
}

void MarkdownDocumentModel::applyResult(const JobResult& result)
{
    switch (result.job.kind) {
    case Job::Kind::load:
        if (result.arm)
            adoptArm(*result.arm, result.watchGeneration);
        applyLoad(result.existed, result.disk);
        return;
    case Job::Kind::check:
        // As startWatching() in handleExternalChange(), unless the watch was stopped meanwhile.
        if (result.watchGeneration == m_watchGeneration)
            m_watchRequested = true;
        adoptArm(*result.arm, result.watchGeneration);
        applyCheck(result);
        return;
    case Job::Kind::folderEvent:
        if (result.existed) {
            if (result.watchGeneration == m_watchGeneration)
                m_watchRequested = true;
            adoptArm(*result.arm, result.watchGeneration);
            applyCheck(result);
        } else if (result.arm && result.watchGeneration == m_watchGeneration) {
            // As rearmParentWatcherIfStale(): its stop lets go of the request too.
            m_watchRequested = false;
            adoptArm(*result.arm, result.watchGeneration);
        }
        return;
    case Job::Kind::watch:
        adoptArm(*result.arm, result.watchGeneration);
        return;
    case Job::Kind::save:
        applySave(result);
        if (result.arm)
            adoptArm(*result.arm, result.watchGeneration);
        else if (result.write == JobResult::Write::written && m_watchRequested && m_watch < 0 && !m_closing)
            requestWatch();
        return;
    case Job::Kind::flush:
        applyFlush(result);
        return;
    case Job::Kind::undo:
        applyUndo(result);
        return;
    }
}

void MarkdownDocumentModel::applyUndo(const JobResult& result)
{
    m_undo.reset();
    switch (result.write) {
    case JobResult::Write::written:
        setSavedText(result.job.text);
        onLogInfo(u"md save undone: "_s + m_path +
                  u" — 편집을 놓은 순간 이미 쓰이던 저장이 끝나, 파일을 그 전 내용으로 되돌렸다."_s);
        return;
    case JobResult::Write::none:
        onLogInfo(
            u"md save not undone (file changed since): "_s + m_path +
            u" — 편집을 놓은 순간 이미 쓰이던 저장이 끝났지만, 그 뒤 파일이 또 바뀌어 되돌리지 않았다."_s);
        return;
    case JobResult::Write::failed:
        onLogError(u"md save not undone: "_s + m_path + u" — "_s + result.error);
        return;
    case JobResult::Write::unresolved:
    case JobResult::Write::withdrawn:
        onLogError(u"md save not undone (symlink chain unresolved): "_s + m_path);
        return;
    }
}

void MarkdownDocumentModel::applyFlush(const JobResult& result)
{
    applySave(result);
    if (!result.evacuated)
        return;
    say(result.evacuated->infoLines, result.evacuated->errorLines);
    m_lastEvacuation = result.evacuated->copy;
}

void MarkdownDocumentModel::applySave(const JobResult& result)
{
    // Nothing landed that is to be undone.
    if (result.write != JobResult::Write::written)
        m_undo.reset();
    if (result.write == JobResult::Write::withdrawn) {
        onLogInfo(
            u"md save withdrawn: "_s + m_path +
            u" — 쓰기를 기다리는 사이 그 편집을 버렸거나(버리기·다른 곳에 저장·다시 읽기) 되돌려 쓰지 않았다."_s);
        return;
    }
    const bool force = result.job.kind == Job::Kind::save && result.job.force;
    if (result.existed) {
        m_loggedMissingFile = false;
        const std::optional<QString> disk = noteRead(result.disk, force ? u"save"_s : u"autosave"_s);
        if (!disk) {
            setConflict(DocumentConflict::unreadable);
            if (force)
                noteBlockedWrite();
            return;
        }
        if (result.write == JobResult::Write::none) {
            holdForExternalChange();
            return;
        }
    } else {
        m_loggedUnreadable = false;
        m_loggedBlockedWrite = false;
        if (result.write == JobResult::Write::none) {
            noteMissingOnAutosave();
            return;
        }
    }
    switch (result.write) {
    case JobResult::Write::unresolved:
        noteUnresolved(result.hops);
        return;
    case JobResult::Write::failed:
        noteHardLinks(result.url, result.links);
        onLogError(u"md save failed: "_s + m_path + u" — "_s + result.error);
        setSaveFailure(result.error);
        return;
    case JobResult::Write::written:
        noteHardLinks(result.url, result.links);
        adoptWritten(result.job.text);
        return;
    case JobResult::Write::none:
    case JobResult::Write::withdrawn:
        break;
    }
}

void MarkdownDocumentModel::applyCheck(const JobResult& result)
{
    if (result.disk.kind == DiskRead::Kind::missing) {
        m_loggedUnreadable = false;
        m_loggedBlockedWrite = false;
        setConflict(isDirty() ? std::optional(DocumentConflict::missing) : std::nullopt);
        return;
    }
    const std::optional<QString> disk = noteRead(result.disk, u"external change"_s);
    if (!disk) {
        setConflict(DocumentConflict::unreadable);
        cancelAutosave();
        return;
    }
    m_loggedMissingFile = false;
    if (result.diskIsText) {
        setCut(std::nullopt);
        setSavedText(*disk);
        setConflict(std::nullopt);
    } else if (result.diskIsSaved) {
        // Nothing changed under the buffer: a touch, or the echo of a write that was already known.
        if (!isDirty())
            adoptDisk(*disk);
        setConflict(std::nullopt);
    } else if (result.textVersion != m_textVersion) {
        // Typed while the file was read: the disk is compared again with the buffer as it is now.
        m_checkQueued = true;
    } else if (!isDirty()) {
        adoptDisk(*disk);
        setConflict(std::nullopt);
    } else {
        setConflict(DocumentConflict::externalChange);
        cancelAutosave();
    }
}

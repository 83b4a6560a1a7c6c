// The model's work on the lane of its folder: every read, write and watch of the request… operations and of
// the file events, one job at a time, on copies of the buffer. What is asked for while a job runs is queued
// and answered after it; a job's result is applied on the main thread as the direct operation would apply
// it.

#include "DocumentPaths.h"
#include "MarkdownDocumentModel.h"
#include "MarkdownFileWriter.h"

#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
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

void MarkdownDocumentModel::withdrawWrites()
{
    m_wanted->fetch_add(1);
}

bool MarkdownDocumentModel::withdrawn(const Job& job)
{
    return job.wanted && job.wanted->load() != job.epoch;
}

void MarkdownDocumentModel::discardEdits()
{
    pullEdits();
    cancelAutosave();
    withdrawWrites();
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
    whenSettled([this] { deleteLater(); });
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

std::optional<QString> MarkdownDocumentModel::flushWithin(int waitMs, bool copyWhileOnItsWay)
{
    pullEdits();
    cancelAutosave();
    requestFlush();
    m_onItsWay = false;
    // Nothing of this buffer is to be written: a read or a watch under way is not waited for.
    if (!isDirty() && !writing())
        return std::nullopt;
    // Behind a job on this folder that was already given up on, this one would wait as long. Otherwise the
    // window waits a while, and no longer for a folder that answers.
    const QDeadlineTimer ceiling(waitMs);
    Waited waited = abandonedJobs(lane()) > 0 ? Waited::silent : Waited::done;
    while (waited == Waited::done && m_job && (isDirty() || writing())) {
        waited = waitForJob(waitMs, ceiling);
        if (waited == Waited::done)
            finishJob(m_job->id);
    }
    if (!isDirty())
        return std::nullopt;
    if (!m_job)
        return m_lastEvacuation;
    if (waited == Waited::busy) {
        // The folder answers: the flush lands in its turn. Whoever cannot wait for that (the quit) has the
        // edits kept aside as well.
        m_onItsWay = true;
        if (!copyWhileOnItsWay)
            return std::nullopt;
        const Evacuated evacuated =
            evacuate(m_path, m_text, m_savedText, rescueFolders, EvacuationReason::onItsWay, false);
        say(evacuated.infoLines, evacuated.errorLines);
        m_lastEvacuation = evacuated.copy;
        return m_lastEvacuation;
    }
    // The folder does not answer: the edits go where the application keeps its own, and nothing waits for the
    // job under way at the end either.
    m_gaveUp = true;
    abandonJob();
    const Evacuated evacuated =
        evacuate(m_path, m_text, m_savedText, rescueFolders, EvacuationReason::notAnswering, false);
    say(evacuated.infoLines, evacuated.errorLines);
    m_lastEvacuation = evacuated.copy;
    return m_lastEvacuation;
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
    job.conflict = m_conflict;
    job.wanted = m_wanted;
    job.epoch = m_wanted->load();
    return job;
}

void MarkdownDocumentModel::startJob(Job::Kind kind, bool force)
{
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
                    fate};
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
    }
    return result;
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
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(job.path);
    FolderLanes::heard();
    if (target.kind != MarkdownFileWriter::Target::Kind::resolved) {
        result.write = JobResult::Write::unresolved;
        result.hops = target.hops;
        return;
    }
    result.url = target.url;
    result.links = MarkdownFileWriter::hardLinkCount(target.url);
    FolderLanes::heard();
    // The job may have waited long on its lane (a folder that did not answer) while the user let the edits
    // go: looked at last, just before the write.
    if (withdrawn(job)) {
        result.write = JobResult::Write::withdrawn;
        return;
    }
    const auto written =
        MarkdownFileWriter::write(target.url, job.text.toUtf8(), MarkdownFileWriter::modeFor(result.links));
    result.write = written ? JobResult::Write::written : JobResult::Write::failed;
    if (!written)
        result.error = written.error().message;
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
    result.evacuated = evacuate(job.path, job.text, job.savedText, job.rescueFolders, reason, true);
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
    applyResult(result);
    // A closing model's buffer no longer changes: a write that landed a text it has since left is followed
    // by one of the buffer.
    if (m_closing && result.write == JobResult::Write::written && isDirty())
        m_flushQueued = true;
    // What was typed while the write ran waits for its own autosave.
    if (result.write == JobResult::Write::written && isDirty() && !m_conflict && !hasPendingAutosave() &&
        !m_saveQueued && !m_flushQueued && !m_closing)
        scheduleAutosave();
    startQueued();
    if (!m_job)
        emit settled();
}

void MarkdownDocumentModel::startQueued()
{
    if (m_job)
        return;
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
    // The caller reads or writes at once, which answers what was asked for meanwhile.
    m_saveQueued = false;
    m_queuedForce = false;
    m_checkQueued = false;
    m_folderQueued = false;
    m_loadQueued = false;
    m_flushQueued = false;
    applyResult(result);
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

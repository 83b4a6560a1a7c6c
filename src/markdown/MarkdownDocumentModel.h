#pragma once
// One markdown file open for editing: the buffer the editor binds to, the text last known on disk, and the
// conflict that stops automatic reconciliation. Loads, watches, autosaves, and refuses every write that
// could destroy content it has not seen; a write that fails is kept as state with its reason, and edits
// that cannot be saved are left in a side copy, in the first of the rescue folders that takes it (else
// beside the document). A file larger
// than the read limit is held as its head only and is read-only: nothing is ever written from a cut
// buffer. Main thread. The request… operations, the file and folder events and the close run every read,
// write and watch on the lane of the document's folder (FolderLanes), one at a time, so neither typing nor
// a folder on a mount that stopped answering holds up the window; the direct operations (load, save,
// handleExternalChange, flushOrEvacuate, startWatching) do the same work at once, for whoever may wait.

#include "DocumentConflict.h"
#include "DocumentWatch.h"
#include "FileEvents.h"
#include "MarkdownFileWriter.h"
#include "UnsavedEdits.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QSemaphore;
class QTimer;

class MarkdownDocumentModel : public QObject {
    Q_OBJECT
public:
    enum class EvacuationReason { missing, unreadable, externalChange, writeFailed, notAnswering, onItsWay };

    struct EvacuationSlot {
        enum class Kind { use, alreadySaved, exhausted };
        Kind kind = Kind::exhausted;
        QString url;
        bool operator==(const EvacuationSlot&) const = default;
    };

    // What a buffer cut at the read limit holds of its file.
    struct Cut {
        qint64 shownBytes = 0;
        qint64 totalBytes = 0;
        bool operator==(const Cut&) const = default;
    };

    static constexpr int evacuationAttempts = 50;
    // A file up to this size is held whole and can be edited; of a larger one only the head within
    // `defaultHeadLimit` is held, read-only.
    static constexpr qint64 defaultReadLimit = MarkdownFileWriter::wholeReadLimit;
    static constexpr qint64 defaultHeadLimit = MarkdownFileWriter::headReadLimit;
    // A buffer of this many UTF-16 units or more is compared with the file on the lane too.
    static constexpr qsizetype defaultBackgroundSize = 256 * 1024;
    // Jobs on the lane of `folder` that were given up on (not waited for to their end) and still run.
    static int abandonedJobs(const QString& folder);

    explicit MarkdownDocumentModel(QString path, QObject* parent = nullptr);
    ~MarkdownDocumentModel() override;

    // Every model alive, oldest first, those whose owner let them go included: what a quit looks through for
    // edits that have not reached their file. Main thread.
    static QList<MarkdownDocumentModel*> live();

    const QString& path() const { return m_path; }
    std::function<void(const QString&)> onLogInfo = [](const QString&) {};
    std::function<void(const QString&)> onLogError = [](const QString&) {};

    // Called before the buffer is read for a save, a reload or a comparison with the file: an editor that
    // hands a large text over on a timer hands over what it still holds.
    std::function<void()> pullEdits = [] {};

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& savedText() const { return m_savedText; }
    std::optional<DocumentConflict> conflict() const { return m_conflict; }
    bool everReadFromDisk() const { return m_everReadFromDisk; }
    bool isDirty() const;
    // Why the last write of the buffer failed, in Korean; cleared by a write that succeeds, a reload, or a
    // buffer that no longer differs from the file.
    std::optional<QString> saveFailure() const { return m_saveFailure; }
    // Set while the buffer holds only the head of a larger file; edits and saves are refused then.
    std::optional<Cut> cut() const { return m_cut; }

    // Seconds; set before the first edit.
    double autosaveDebounce = 1.0;
    double maxSaveLatency = 3.0;
    // Bytes; set before the first load.
    qint64 readLimit = defaultReadLimit;
    qint64 headLimit = defaultHeadLimit;
    // Folders tried for a side copy before the document's nearest existing folder.
    QStringList rescueFolders;
    // Where the owner keeps the document besides its path: its side copies are labelled with it, so they
    // are found again once that folder has moved. Set before the first edit.
    std::optional<UnsavedEdits::Place> place;
    qsizetype backgroundSize = defaultBackgroundSize;

    // These finish what is running in the background first, then act at once.
    void load();
    // The opening read: on the pool, waited for at most `openWaitMs` so a small file is shown at once; a
    // slower read (a large or hung file) is adopted when it ends, the buffer read-only and empty until then.
    void requestLoad();
    int openWaitMs = 50;
    bool isLoading() const { return m_loading; }
    void save(bool force);
    // The save of the save button and the autosave, on the lane.
    void requestSave(bool force);
    // startWatching() and then the opening read, on the lane.
    void requestOpen();
    // startWatching() on the lane.
    void requestWatch();
    // handleExternalChange() on the lane: the disk looked at again, as before a change of the buffer.
    void requestCheck();
    // flushOrEvacuate() on the lane; `settled` follows.
    void requestFlush();
    // The user let the buffer's edits go (discarded them, kept them aside, saved them elsewhere, read the
    // file again): no write of them that waits on the lane or runs there is carried out; each write looks
    // just before the file changes. A later save writes what the buffer holds then. With `undone`, a write
    // that was already changing the file as they were let go is undone once it has landed: the file gets
    // back the text it held before, unless it changed again since.
    enum class Landed { stays, undone };
    void withdrawWrites(Landed landed = Landed::stays);
    // The buffer goes back to the saved text, and its edits are written nowhere.
    void discardEdits();
    // The edits as they are now go to the rescue folders (no look at the document's folder), for a close
    // that asks while its save does not land: the copy's path, when one holds them, told on the model's
    // thread once the copy is on disk. Written on the writers' queue of the first rescue folder (vorn's own
    // folder is never touched where the window waits); the quit's drain waits for it.
    QFuture<std::optional<QString>> copyAside(EvacuationReason reason);
    // The user keeps the edits aside instead of in the file: no write of the buffer as it is now is made,
    // waiting, running or asked for later, and one already landing is undone. Typing on ends that.
    void keepAside();
    bool isKeptAside() const;
    // The user stays with edits kept aside after all: they are saved again as any edit is.
    void resumeSaving() { m_keptVersion.reset(); }
    // Takes back edits kept from an earlier buffer: `text`, made over `base`. Over a file that still holds
    // `base` they are saved as any edit is; over one changed since, they stand against it as edits do under
    // an outside change (externalChange): nothing is written until the user saves or reads the file again.
    // Done once what runs in the background has settled.
    void takeBack(const QString& text, const QString& base);
    // The owner lets go of the model: it stops watching, saves or evacuates its edits on the lane, logs what
    // happened and then deletes itself. `keeper` holds it until then (whatever outlives the log hooks).
    void closeInBackground(QObject* keeper);
    // The quit lets go of edits that have not landed, without waiting (it waits for the flush itself, as
    // long as it may): they go to the rescue folders now (no look at the document's folder), with the reason
    // the model's state gives, and no write of them is carried out after, waiting or running (kept aside; a
    // write already landing is let land). A job on a folder gone silent is given up on: neither the model's
    // end nor another model's on the same folder waits for it. The copy's path, when one holds the edits; a
    // clean buffer holds nothing, whatever read or watch runs for it. Told as copyAside() tells.
    QFuture<std::optional<QString>> keepAsideForQuit();
    // A write of the buffer is changing the file, or the undoing of one that landed as its edits were let go
    // waits or runs: the file is not yet as it will be left.
    bool isChangingFile() const;
    // The document's folder has gone silent by the shared measure: the job under way is stalled, or a job on
    // its lane was given up on and still runs.
    bool folderSilent() const;
    // A write of the buffer is changing the file now, or has changed it and its result is not taken yet.
    bool isLanding() const;
    // The job under way writes, and its edits are still wanted.
    bool writingWanted() const;
    // Runs `then` at once when nothing runs in the background, else once the model has settled.
    void whenSettled(std::function<void()> then);
    // True while a background read or write runs; `settled` follows its result.
    bool isBusy() const { return m_job.has_value(); }
    // The read or write under way waits for a call into the document's folder that has gone without an
    // answer for longer than a folder that answers takes (ProjectFolder::notAnsweringAfterMs()): the folder
    // does not answer. A wait in the lane's queue behind calls that answer is not that.
    bool isStalled() const { return m_stalled; }
    void scheduleAutosave();
    void startWatching();
    void stopWatching();
    void handleExternalChange();
    // Saves pending edits, or keeps them in a side copy: the copy's path, when one holds them.
    std::optional<QString> flushOrEvacuate();
    // The side copy the last flush in the background (or at quit) left; none when it left none.
    std::optional<QString> lastEvacuation() const { return m_lastEvacuation; }

    // What the owner and tests may observe of the watch and the autosave.
    bool isWatchingFile() const { return m_watchingFile; }
    std::optional<QString> dirWatchPath() const { return m_dirWatchPath; }
    bool hasPendingAutosave() const;

    // The guarded write and evacuation steps.
    std::optional<QString> writeTargetURL();
    bool writeAtomically(const QString& url);
    EvacuationReason skipReason() const;
    static QString reasonText(EvacuationReason reason);
    std::optional<QString> evacuateUnsavedEdits(EvacuationReason reason);
    EvacuationSlot evacuationURL(const QString& folder, const QByteArray& body) const;
    QString evacuationStem(const QString& folder) const;
    std::optional<QString> nearestExistingAncestor() const;
    // The folder whose lane the model's work runs on.
    QString lane() const;

signals:
    void textChanged();
    void savedTextChanged();
    void conflictChanged();
    void cutChanged();
    void saveFailureChanged();
    void loadingChanged();
    void stalledChanged();
    void settled();
    // A write of the buffer landed: the saved text is what was written.
    void written();
    // A write of the buffer has begun to change the file (told on the main thread, a moment later).
    void landing();
    // The close in the background has saved the edits, or kept them in lastEvacuation() (none: nowhere),
    // just before the model deletes itself.
    void closed();

private:
    // What one read of the file found.
    struct DiskRead {
        enum class Kind { text, unreadable, missing };
        Kind kind = Kind::missing;
        QString text;
        std::optional<Cut> cut;
    };
    // What evacuation wrote and said.
    struct Evacuated {
        std::optional<QString> copy;
        QStringList infoLines;
        QStringList errorLines;
    };
    // Whether the edits a job carries are still wanted, settled between the main thread and the job under
    // one lock: withdrawWrites() moves the epoch on; a job about to change the file lands only while its
    // epoch holds, and is marked landing until it has.
    struct WriteGate {
        std::mutex mutex;
        quint64 epoch = 0;
        bool landing = false;
        // Told on the main thread when a write begins to land.
        QPointer<QObject> owner;
    };
    // One job on the lane, on copies of the buffer: the opening read (load), a save, the re-read after a
    // file event (check), a folder event, a flush, the watch alone, or the undoing of a write that landed
    // as its edits were let go (undo: `text` goes back over `savedText`).
    struct Job {
        enum class Kind { load, save, check, folderEvent, flush, watch, undo };
        Kind kind = Kind::check;
        bool force = false;
        // Arms the file watch before the read (load, check), or after a write when nothing is watched (save).
        bool arm = false;
        QString path;
        QString text;
        QString savedText;
        qint64 readLimit = 0;
        qint64 headLimit = 0;
        std::shared_ptr<FileEvents::Handle> events;
        // The folder watch a folder event may move.
        std::optional<QString> dirWatchPath;
        std::optional<quint64> dirWatchInode;
        std::optional<QString> dirWatchAnchor;
        // A flush evacuates into these when the write does not happen, labelled with the place.
        QStringList rescueFolders;
        std::optional<UnsavedEdits::Place> place;
        std::optional<DocumentConflict> conflict;
        // The write is carried out only while the gate still holds `epoch`.
        std::shared_ptr<WriteGate> gate;
        quint64 epoch = 0;
    };
    struct JobResult {
        // withdrawn: the edits were let go while the job waited; nothing was written or kept. For an undo,
        // none: the file changed since the write it was to undo.
        enum class Write { none, written, failed, unresolved, withdrawn };
        Job job;
        quint64 textVersion = 0;
        quint64 watchGeneration = 0;
        bool existed = false;
        DiskRead disk;
        bool diskIsSaved = false;
        bool diskIsText = false;
        Write write = Write::none;
        QString url;
        int links = 1;
        int hops = 0;
        QString error;
        std::optional<DocumentWatch::Arm> arm;
        std::optional<Evacuated> evacuated;
    };
    static DiskRead readFile(const QString& path, qint64 readLimit, qint64 headLimit);
    static JobResult runJob(const Job& job);
    static bool withdrawn(const Job& job);
    // Marks the job's write landing, unless its edits were let go; `landed` clears the mark once its result
    // is taken on the main thread.
    static bool land(const Job& job);
    static void landed(const Job& job);
    // Where the job's write lands; false, with the result told, when it cannot land.
    static bool findTarget(const Job& job, JobResult& result);
    static void runUndo(const Job& job, JobResult& result);
    static void runSave(const Job& job, JobResult& result);
    static void runCheck(const Job& job, JobResult& result);
    static void runFlush(const Job& job, JobResult& result);
    // `base` is the text the edits were made over, kept with the copy.
    static Evacuated evacuate(const QString& path, const QString& text, const QString& base,
                              const QStringList& rescueFolders, EvacuationReason reason, bool nearTheFile,
                              const std::optional<UnsavedEdits::Place>& kept = std::nullopt);
    static std::optional<QString> evacuateInto(const QString& path, const QString& text, const QString& base,
                                               const QString& folder, const QString& why,
                                               unsigned permissions, bool lastPlace, Evacuated& said,
                                               const QString& place,
                                               const std::optional<UnsavedEdits::Place>& kept);
    // Where a copy left in `folder` lies, as the log line tells it: beside the document, in a rescue folder
    // or in a folder above the document's.
    static QString placeOf(const QString& path, const QString& folder, const QStringList& rescueFolders);
    static EvacuationSlot slotIn(const QString& path, const QString& folder, const QByteArray& body,
                                 const std::optional<QString>& base = std::nullopt);
    static QString stemIn(const QString& path, const QString& folder);
    static unsigned sideFilePermissions(const QString& path);
    static QString countOf(const QString& text);
    // The job under way is not waited for to its end: counted for its folder until it ends, so the models
    // of that folder that close meanwhile do not wait for theirs either.
    void abandonJob();
    bool writing() const;
    std::optional<QString> noteRead(const DiskRead& read, const QString& context);
    void startJob(Job::Kind kind, bool force = false);
    Job makeJob(Job::Kind kind, bool force);
    void applyLoad(bool existed, const DiskRead& read);
    void applyResult(const JobResult& result);
    void finishJob(quint64 id);
    void startQueued();
    void setStalled(bool stalled);
    // How a wait of the main thread for the job under way ended.
    enum class Waited { done, silent, busy };
    // Waits for the job under way until its work is done (its result is then to be taken), a call into the
    // folder has gone `patienceMs` without an answer, or `ceiling` has passed while the folder answers.
    Waited waitForJob(int patienceMs, const QDeadlineTimer& ceiling) const;
    void settle();
    void applySave(const JobResult& result);
    void applyCheck(const JobResult& result);
    void applyFlush(const JobResult& result);
    void applyUndo(const JobResult& result);
    // Takes the watch a job armed, unless the watch was stopped or armed again since the job began.
    void adoptArm(const DocumentWatch::Arm& arm, quint64 generation);
    void applyArm(const DocumentWatch::Arm& arm);
    void say(const QStringList& infoLines, const QStringList& errorLines);
    void onEvent(int watch);
    void adoptWritten(const QString& text);
    void noteHardLinks(const QString& url, int links);
    void noteUnresolved(int hops);
    void onFileEvent();
    std::optional<QString> readDisk(const QString& context);
    void noteBlockedWrite();
    void noteCutSave();
    // An autosave that meets a file changed by another program, or a file gone, holds and says so once.
    void holdForExternalChange();
    void noteMissingOnAutosave();
    void watchParentDirectory();
    void rearmParentWatcherIfStale();
    void onFolderEvent();
    void cancelAutosave();
    void write();
    void setSavedText(const QString& text);
    void setConflict(std::optional<DocumentConflict> conflict);
    void setCut(std::optional<Cut> cut);
    void setSaveFailure(std::optional<QString> reason);
    // The text last read becomes the buffer and the saved text, cut or whole as it was read.
    void adoptDisk(const QString& text);
    QString count() const;
    FileEvents* events();

    const QString m_path;
    QString m_text;
    QString m_savedText;
    std::optional<DocumentConflict> m_conflict;
    std::optional<Cut> m_cut;
    std::optional<QString> m_saveFailure;
    // What the last read found: the head of a larger file, or the whole file.
    std::optional<Cut> m_diskCut;
    QTimer* m_autosave = nullptr;
    std::optional<QDateTime> m_firstDirtyAt;
    // One inotify instance per model, holding either the file or the fallback folder.
    FileEvents* m_events = nullptr;
    int m_watch = -1;
    // Counts every stop and arming of the watch, so a job's watch made meanwhile is told from the current.
    quint64 m_watchGeneration = 0;
    bool m_watchingFile = false;
    std::optional<QString> m_dirWatchPath;
    std::optional<quint64> m_dirWatchInode;
    std::optional<QString> m_dirWatchAnchor;
    bool m_loggedUnreadable = false;
    bool m_loggedMissingFile = false;
    bool m_loggedBlockedWrite = false;
    bool m_loggedHardLinkSave = false;
    bool m_loggedCutSave = false;
    bool m_everReadFromDisk = false;
    bool m_watchRequested = false;
    // The one background read or write, its result, and what was asked for while it ran.
    struct Running {
        quint64 id = 0;
        Job::Kind kind = Job::Kind::check;
        quint64 textVersion = 0;
        QFuture<JobResult> future;
        // Released when the job's work is done, for a wait with a bound.
        std::shared_ptr<QSemaphore> done;
        // running, done or abandoned (given up on while it ran), told apart under one atomic step.
        std::shared_ptr<std::atomic<int>> fate;
        // The gate's epoch the job was made in.
        quint64 epoch = 0;
    };
    std::optional<Running> m_job;
    quint64 m_jobCount = 0;
    quint64 m_textVersion = 0;
    quint64 m_savedVersion = 0;
    mutable std::optional<std::pair<quint64, quint64>> m_dirtyFor;
    mutable bool m_dirty = false;
    bool m_saveQueued = false;
    bool m_queuedForce = false;
    bool m_checkQueued = false;
    bool m_folderQueued = false;
    bool m_loadQueued = false;
    bool m_watchQueued = false;
    bool m_flushQueued = false;
    bool m_loading = false;
    bool m_closing = false;
    bool m_stalled = false;
    // The quit gave up on a job that hangs: the destructor does not wait for it either.
    bool m_gaveUp = false;
    std::optional<QString> m_lastEvacuation;
    // Moved on by withdrawWrites(); read by the jobs just before they write.
    const std::shared_ptr<WriteGate> m_gate = std::make_shared<WriteGate>();
    // The text to give back to the file once the write landing as its edits were let go has landed.
    std::optional<QString> m_undo;
    // The text version kept aside by keepAside(): no automatic write of it is made.
    std::optional<quint64> m_keptVersion;
};

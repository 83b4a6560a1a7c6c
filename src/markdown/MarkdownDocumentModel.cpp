#include "MarkdownDocumentModel.h"

#include "DocumentPaths.h"
#include "MarkdownFileWriter.h"
#include "UnsavedEdits.h"

#include <core/process/Clock.h>
#include <core/projects/ProjectFolder.h>

#include <QSemaphore>
#include <QTimer>

#include <memory>
#include <utility>

using DocumentPaths::fileExists;
using namespace Qt::StringLiterals;

namespace {

// The models alive, touched on the main thread only.
QList<MarkdownDocumentModel*>& liveModels()
{
    static QList<MarkdownDocumentModel*> models;
    return models;
}

} // namespace

MarkdownDocumentModel::MarkdownDocumentModel(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_autosave(new QTimer(this))
{
    m_autosave->setSingleShot(true);
    m_autosave->setTimerType(Qt::PreciseTimer);
    connect(m_autosave, &QTimer::timeout, this, [this] { requestSave(false); });
    liveModels().append(this);
}

QList<MarkdownDocumentModel*> MarkdownDocumentModel::live()
{
    return liveModels();
}

MarkdownDocumentModel::~MarkdownDocumentModel()
{
    liveModels().removeOne(this);
    // A write under way is let finish while its folder answers, so a file written in place is not left half
    // written by a quitting program; one already changing the file, however long. One that hangs on its
    // mount is not waited for, and while one there is given up on, no other on the same folder is waited
    // for either: a quit with several documents there would wait for each. Once that one ends, the writes
    // there are waited for again. One whose edits were let go (kept aside by the quit) does not begin to
    // land, and is not waited for.
    if (!writingWanted() || m_gaveUp || abandonedJobs(lane()) > 0)
        return;
    const bool landing = isLanding();
    const int patienceMs = ProjectFolder::notAnsweringAfterMs();
    const QDeadlineTimer ceiling =
        landing ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(patienceMs);
    if (waitForJob(patienceMs, ceiling) == Waited::silent)
        abandonJob();
}

void MarkdownDocumentModel::setText(const QString& text)
{
    // A cut buffer is read-only: an edit could only ever be saved over the part it does not hold. Nor is
    // a buffer edited before its file has been read.
    if (m_cut || m_loading || text == m_text)
        return;
    m_text = text;
    ++m_textVersion;
    // Typed back to the saved text while a write of the edits runs: that write is no longer wanted, and a
    // closing model would not write the buffer after it.
    if (writing() && !isDirty())
        withdrawWrites();
    emit textChanged();
    if (m_saveFailure && !isDirty())
        setSaveFailure(std::nullopt);
}

void MarkdownDocumentModel::setCut(std::optional<Cut> cut)
{
    if (cut == m_cut)
        return;
    m_cut = cut;
    emit cutChanged();
}

void MarkdownDocumentModel::adoptDisk(const QString& text)
{
    setCut(m_diskCut);
    // Both are taken before either is announced: a listener that asks whether the buffer is dirty in
    // between would compare the whole old buffer with the whole new file.
    const bool savedDiffers = text != m_savedText;
    const bool textDiffers = text != m_text;
    if (savedDiffers) {
        m_savedText = text;
        ++m_savedVersion;
    }
    if (textDiffers) {
        m_text = text;
        ++m_textVersion;
    }
    if (savedDiffers)
        emit savedTextChanged();
    if (textDiffers)
        emit textChanged();
    setSaveFailure(std::nullopt);
}

void MarkdownDocumentModel::setSaveFailure(std::optional<QString> reason)
{
    if (reason == m_saveFailure)
        return;
    m_saveFailure = std::move(reason);
    emit saveFailureChanged();
}

void MarkdownDocumentModel::setSavedText(const QString& text)
{
    if (text == m_savedText)
        return;
    m_savedText = text;
    ++m_savedVersion;
    emit savedTextChanged();
}

void MarkdownDocumentModel::setConflict(std::optional<DocumentConflict> conflict)
{
    if (conflict == m_conflict)
        return;
    m_conflict = conflict;
    emit conflictChanged();
}

bool MarkdownDocumentModel::isDirty() const
{
    // Asked several times per keystroke; the comparison of a large buffer is made once per change.
    const std::pair versions{m_textVersion, m_savedVersion};
    if (m_dirtyFor != versions) {
        m_dirty = !DocumentPaths::sameText(m_text, m_savedText);
        m_dirtyFor = versions;
    }
    return m_dirty;
}

bool MarkdownDocumentModel::hasPendingAutosave() const
{
    return m_autosave->isActive();
}

QString MarkdownDocumentModel::count() const
{
    return countOf(m_text);
}

QString MarkdownDocumentModel::countOf(const QString& text)
{
    return QString::number(DocumentPaths::characterCount(text));
}

QString MarkdownDocumentModel::lane() const
{
    return DocumentPaths::folderPart(m_path);
}

void MarkdownDocumentModel::cancelAutosave()
{
    m_autosave->stop();
}

MarkdownDocumentModel::DiskRead MarkdownDocumentModel::readFile(const QString& path, qint64 readLimit,
                                                                qint64 headLimit)
{
    if (auto head = MarkdownFileWriter::readUtf8Head(path, readLimit, headLimit))
        return {DiskRead::Kind::text, head->text,
                head->isCut() ? std::optional(Cut{head->readBytes, head->totalBytes}) : std::nullopt};
    return {fileExists(path) ? DiskRead::Kind::unreadable : DiskRead::Kind::missing, {}, std::nullopt};
}

std::optional<QString> MarkdownDocumentModel::noteRead(const DiskRead& read, const QString& context)
{
    switch (read.kind) {
    case DiskRead::Kind::text:
        m_loggedUnreadable = false;
        m_loggedBlockedWrite = false;
        m_everReadFromDisk = true;
        m_diskCut = read.cut;
        return read.text;
    case DiskRead::Kind::unreadable:
        if (!m_loggedUnreadable) {
            m_loggedUnreadable = true;
            onLogError(u"md read failed ("_s + context + u"): "_s + m_path +
                       u" — 비UTF8이거나 읽을 수 없는 파일. "_s +
                       u"내용을 채택하지도, 그 위에 저장하지도 않는다(원본 보호)."_s);
        }
        return std::nullopt;
    case DiskRead::Kind::missing:
        break;
    }
    m_loggedUnreadable = false;
    m_loggedBlockedWrite = false;
    return std::nullopt;
}

std::optional<QString> MarkdownDocumentModel::readDisk(const QString& context)
{
    return noteRead(readFile(m_path, readLimit, headLimit), context);
}

void MarkdownDocumentModel::load()
{
    pullEdits();
    settle();
    const bool existed = fileExists(m_path);
    applyLoad(existed, readFile(m_path, readLimit, headLimit));
}

void MarkdownDocumentModel::applyLoad(bool existed, const DiskRead& read)
{
    m_loggedCutSave = false;
    m_loggedUnreadable = false;
    m_loggedMissingFile = false;
    m_loggedBlockedWrite = false;
    const bool wasLoading = std::exchange(m_loading, false);
    if (const std::optional<QString> disk = noteRead(read, u"load"_s)) {
        adoptDisk(*disk);
        m_firstDirtyAt.reset();
        setConflict(std::nullopt);
        setSaveFailure(std::nullopt);
    } else if (existed) {
        setConflict(DocumentConflict::unreadable);
    } else {
        const bool dirty = isDirty();
        setConflict(dirty ? std::optional(DocumentConflict::missing) : std::nullopt);
        if (dirty && !m_loggedMissingFile) {
            m_loggedMissingFile = true;
            onLogError(u"md reload skipped (file missing): "_s + m_path + u" — 미저장 "_s + count() +
                       u"자를 유지한다. "_s +
                       u"읽어올 내용이 없다; 남기려면 '저장'으로 이 경로에 다시 만들어야 한다."_s);
        }
    }
    if (wasLoading)
        emit loadingChanged();
}

void MarkdownDocumentModel::save(bool force)
{
    pullEdits();
    settle();
    cancelAutosave();
    if (m_cut) {
        noteCutSave();
        return;
    }
    if (fileExists(m_path)) {
        m_loggedMissingFile = false;
        const std::optional<QString> disk = readDisk(force ? u"save"_s : u"autosave"_s);
        if (!disk) {
            setConflict(DocumentConflict::unreadable);
            if (force)
                noteBlockedWrite();
            return;
        }
        // A file that grew past the read limit holds more than was ever seen, whatever its head says.
        if (!force && (m_diskCut || (!DocumentPaths::sameText(*disk, m_savedText) &&
                                     !DocumentPaths::sameText(*disk, m_text)))) {
            holdForExternalChange();
            return;
        }
    } else {
        m_loggedUnreadable = false;
        m_loggedBlockedWrite = false;
        if (!force) {
            noteMissingOnAutosave();
            return;
        }
    }
    write();
}

void MarkdownDocumentModel::noteCutSave()
{
    if (!std::exchange(m_loggedCutSave, true))
        onLogError(u"md save blocked (partial read): "_s + m_path + u" — 파일("_s +
                   QString::number(m_cut->totalBytes) + u"바이트)이 커서 앞 "_s +
                   QString::number(m_cut->shownBytes) + u"바이트만 읽었다. 잘린 내용으로 덮어쓰면 "_s +
                   u"나머지를 잃으므로 쓰지 않는다."_s);
}

void MarkdownDocumentModel::holdForExternalChange()
{
    if (m_conflict == DocumentConflict::externalChange)
        return;
    setConflict(DocumentConflict::externalChange);
    onLogInfo(u"md autosave held (external change): "_s + DocumentPaths::lastComponent(m_path));
}

void MarkdownDocumentModel::noteMissingOnAutosave()
{
    if (!isDirty())
        return;
    setConflict(DocumentConflict::missing);
    if (m_loggedMissingFile)
        return;
    m_loggedMissingFile = true;
    onLogError(u"md autosave skipped (file missing): "_s + m_path + u" — 미저장 "_s + count() + u"자. "_s +
               u"옛 경로에 되살리지 않는다; 남기려면 '저장'을 눌러야 한다."_s);
}

void MarkdownDocumentModel::write()
{
    const std::optional<QString> url = writeTargetURL();
    if (!url)
        return;
    const QString written = m_text;
    const auto mode = writeAtomically(*url) ? MarkdownFileWriter::WriteMode::atomic
                                            : MarkdownFileWriter::WriteMode::inPlace;
    if (auto result = MarkdownFileWriter::write(*url, written.toUtf8(), mode); !result) {
        onLogError(u"md save failed: "_s + m_path + u" — "_s + result.error().message);
        setSaveFailure(result.error().message);
        return;
    }
    adoptWritten(written);
    if (m_watchRequested && !m_watchingFile && !m_dirWatchPath)
        startWatching();
}

void MarkdownDocumentModel::adoptWritten(const QString& text)
{
    setSavedText(text);
    setSaveFailure(std::nullopt);
    m_firstDirtyAt.reset();
    setConflict(std::nullopt);
    m_loggedMissingFile = false;
    emit written();
}

void MarkdownDocumentModel::scheduleAutosave()
{
    cancelAutosave();
    if (!isDirty()) {
        m_firstDirtyAt.reset();
        return;
    }
    const QDateTime now = Clock::now();
    if (!m_firstDirtyAt)
        m_firstDirtyAt = now;
    if (double(m_firstDirtyAt->msecsTo(now)) / 1000.0 >= maxSaveLatency) {
        requestSave(false);
        return;
    }
    m_autosave->start(int(autosaveDebounce * 1000.0));
}

void MarkdownDocumentModel::noteBlockedWrite()
{
    if (m_loggedBlockedWrite)
        return;
    m_loggedBlockedWrite = true;
    onLogError(u"md save blocked (unreadable file): "_s + m_path + u" — 읽지 못한 파일 위에 "_s + count() +
               u"자 버퍼를 쓰지 않는다(원본 보호). 원인을 고친 뒤 "_s + u"'다시 읽기'로 재시도할 것."_s);
}

FileEvents* MarkdownDocumentModel::events()
{
    if (m_events)
        return m_events;
    m_events = new FileEvents(this);
    // Queued by FileEvents, so the handlers may re-arm the watch they were called from; an event of a watch
    // that moved or stopped since is ignored.
    connect(m_events, &FileEvents::changed, this, &MarkdownDocumentModel::onEvent);
    return m_events;
}

void MarkdownDocumentModel::onEvent(int watch)
{
    if (watch != m_watch)
        return;
    if (m_watchingFile)
        onFileEvent();
    else if (m_dirWatchPath)
        onFolderEvent();
}

void MarkdownDocumentModel::say(const QStringList& infoLines, const QStringList& errorLines)
{
    for (const QString& line : infoLines)
        onLogInfo(line);
    for (const QString& line : errorLines)
        onLogError(line);
}

void MarkdownDocumentModel::applyArm(const DocumentWatch::Arm& arm)
{
    ++m_watchGeneration;
    if (m_watch >= 0 && m_watch != arm.watch)
        events()->remove(m_watch);
    m_watch = arm.watch;
    m_watchingFile = arm.watchingFile;
    m_dirWatchPath = arm.dirWatchPath;
    m_dirWatchInode = arm.dirWatchInode;
    m_dirWatchAnchor = arm.dirWatchAnchor;
    say(arm.infoLines, arm.errorLines);
}

void MarkdownDocumentModel::adoptArm(const DocumentWatch::Arm& arm, quint64 generation)
{
    if (generation == m_watchGeneration) {
        applyArm(arm);
        return;
    }
    // Stopped or armed again meanwhile: the job's watch is not the model's, unless it is the same one.
    if (arm.watch >= 0 && arm.watch != m_watch)
        events()->remove(arm.watch);
}

void MarkdownDocumentModel::startWatching()
{
    stopWatching();
    m_watchRequested = true;
    applyArm(DocumentWatch::file(events()->handle(), m_path));
}

void MarkdownDocumentModel::stopWatching()
{
    m_watchRequested = false;
    ++m_watchGeneration;
    if (m_watch >= 0)
        events()->remove(m_watch);
    m_watch = -1;
    m_watchingFile = false;
    m_dirWatchPath.reset();
    m_dirWatchInode.reset();
    m_dirWatchAnchor.reset();
}

void MarkdownDocumentModel::watchParentDirectory()
{
    applyArm(DocumentWatch::folder(events()->handle(), m_path));
}

void MarkdownDocumentModel::onFolderEvent()
{
    pullEdits();
    startJob(Job::Kind::folderEvent);
}

void MarkdownDocumentModel::rearmParentWatcherIfStale()
{
    if (!m_dirWatchPath ||
        !DocumentWatch::isStale(m_path, *m_dirWatchPath, m_dirWatchInode, m_dirWatchAnchor))
        return;
    stopWatching();
    watchParentDirectory();
}

void MarkdownDocumentModel::handleExternalChange()
{
    pullEdits();
    settle();
    // Re-armed before the read, not after: a write landing between the two would otherwise be seen by
    // neither, and the buffer would keep a half-written version as if it were the file.
    startWatching();
    if (fileExists(m_path)) {
        if (const std::optional<QString> disk = readDisk(u"external change"_s)) {
            m_loggedMissingFile = false;
            if (!m_diskCut && DocumentPaths::sameText(*disk, m_text)) {
                setCut(std::nullopt);
                setSavedText(*disk);
                setConflict(std::nullopt);
            } else if (!isDirty()) {
                adoptDisk(*disk);
                setConflict(std::nullopt);
            } else if (!m_diskCut && DocumentPaths::sameText(*disk, m_savedText)) {
                // The disk holds what was last read or written (a touch, or the echo of our own save
                // arriving after the next keystroke): nothing was changed under the edits.
                setConflict(std::nullopt);
            } else {
                setConflict(DocumentConflict::externalChange);
                cancelAutosave();
            }
        } else {
            setConflict(DocumentConflict::unreadable);
            cancelAutosave();
        }
    } else {
        m_loggedUnreadable = false;
        m_loggedBlockedWrite = false;
        setConflict(isDirty() ? std::optional(DocumentConflict::missing) : std::nullopt);
    }
}

std::optional<QString> MarkdownDocumentModel::writeTargetURL()
{
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(m_path);
    if (target.kind == MarkdownFileWriter::Target::Kind::resolved)
        return target.url;
    noteUnresolved(target.hops);
    return std::nullopt;
}

void MarkdownDocumentModel::noteUnresolved(int hops)
{
    onLogError(u"md save aborted (symlink chain unresolved): "_s + m_path + u" — "_s + QString::number(hops) +
               u"홉을 따라가도 "_s +
               u"실제 파일에 닿지 못했다(순환 링크이거나 비정상적으로 깊다). 지금 쓰면 "_s +
               u"사용자의 링크를 일반 파일로 갈아치우게 되므로 쓰지 않는다. "_s + u"미저장 "_s + count() +
               u"자는 버퍼에 남는다."_s);
    setSaveFailure(u"심볼릭 링크를 따라가도 실제 파일에 닿지 못했습니다(고리이거나 너무 깊습니다)"_s);
}

bool MarkdownDocumentModel::writeAtomically(const QString& url)
{
    const int links = MarkdownFileWriter::hardLinkCount(url);
    noteHardLinks(url, links);
    return MarkdownFileWriter::modeFor(links) == MarkdownFileWriter::WriteMode::atomic;
}

void MarkdownDocumentModel::noteHardLinks(const QString& url, int links)
{
    if (MarkdownFileWriter::modeFor(links) == MarkdownFileWriter::WriteMode::atomic) {
        m_loggedHardLinkSave = false;
        return;
    }
    if (!m_loggedHardLinkSave) {
        m_loggedHardLinkSave = true;
        onLogInfo(u"md save non-atomic (hard link): "_s + url + u" — 이 파일은 하드링크가 걸려 있어"_s +
                  u"(링크 수 "_s + QString::number(links) +
                  u") 원자적 교체 대신 제자리 쓰기를 한다. rename은 링크를 끊어 "_s +
                  u"다른 이름이 옛 내용에 영원히 매달리게 만드는데, 그 조용한 영구 손상이 "_s +
                  u"반쯤 잘린 파일보다 나쁘다."_s);
    }
}

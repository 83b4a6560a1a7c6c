#include "MarkdownDocumentModel.h"

#include "DocumentPaths.h"
#include "MarkdownFileWriter.h"
#include "UnsavedEdits.h"
#include "WatchPaths.h"

#include <core/process/Clock.h>

#include <QFile>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using DocumentPaths::fileExists;
using namespace Qt::StringLiterals;

MarkdownDocumentModel::MarkdownDocumentModel(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_autosave(new QTimer(this))
{
    m_autosave->setSingleShot(true);
    m_autosave->setTimerType(Qt::PreciseTimer);
    connect(m_autosave, &QTimer::timeout, this, [this] { requestSave(false); });
}

MarkdownDocumentModel::~MarkdownDocumentModel()
{
    // A write under way is let finish, so the file is never left half replaced by a quitting program.
    if (m_job)
        m_job->future.waitForFinished();
}

void MarkdownDocumentModel::setText(const QString& text)
{
    // A cut buffer is read-only: an edit could only ever be saved over the part it does not hold. Nor is
    // a buffer edited before its file has been read.
    if (m_cut || m_loading || text == m_text)
        return;
    m_text = text;
    ++m_textVersion;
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
    return QString::number(DocumentPaths::characterCount(m_text));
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

void MarkdownDocumentModel::requestLoad()
{
    pullEdits();
    if (m_job) {
        m_loadQueued = true;
        return;
    }
    startJob(false, false, true);
    if (!m_job)
        return;
    if (m_job->done->tryAcquire(1, openWaitMs)) {
        settle();
        return;
    }
    if (!std::exchange(m_loading, true))
        emit loadingChanged();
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
        if (!std::exchange(m_loggedCutSave, true))
            onLogError(u"md save blocked (partial read): "_s + m_path + u" — 파일("_s +
                       QString::number(m_cut->totalBytes) + u"바이트)이 커서 앞 "_s +
                       QString::number(m_cut->shownBytes) + u"바이트만 읽었다. 잘린 내용으로 덮어쓰면 "_s +
                       u"나머지를 잃으므로 쓰지 않는다."_s);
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
}

void MarkdownDocumentModel::adoptWritten(const QString& written)
{
    setSavedText(written);
    setSaveFailure(std::nullopt);
    m_firstDirtyAt.reset();
    setConflict(std::nullopt);
    m_loggedMissingFile = false;
    if (m_watchRequested && !m_watchingFile && !m_dirWatchPath)
        startWatching();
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

QFileSystemWatcher* MarkdownDocumentModel::events()
{
    if (m_events)
        return m_events;
    m_events = new QFileSystemWatcher(this);
    // Queued, so the handlers may re-arm the watcher they were called from; an event that was queued
    // before the watch moved or stopped is ignored.
    connect(
        m_events, &QFileSystemWatcher::fileChanged, this,
        [this](const QString& changed) {
            if (m_watchingFile && changed == m_path)
                onFileEvent();
        },
        Qt::QueuedConnection);
    connect(
        m_events, &QFileSystemWatcher::directoryChanged, this,
        [this](const QString& changed) {
            if (m_dirWatchPath == changed)
                onFolderEvent();
        },
        Qt::QueuedConnection);
    return m_events;
}

void MarkdownDocumentModel::startWatching()
{
    stopWatching();
    m_watchRequested = true;
    if (!fileExists(m_path)) {
        watchParentDirectory();
        return;
    }
    if (WatchPaths::add(*events(), m_path)) {
        m_watchingFile = true;
        return;
    }
    int error = errno;
    if (::access(QFile::encodeName(m_path).constData(), R_OK) != 0)
        error = errno;
    if (!fileExists(m_path)) {
        watchParentDirectory();
        return;
    }
    onLogError(u"md watch failed: "_s + m_path + u" — "_s + DocumentPaths::describeErrno(error) + u". "_s +
               u"이 문서의 외부 변경 감지가 꺼진다."_s);
}

void MarkdownDocumentModel::stopWatching()
{
    m_watchRequested = false;
    if (m_events) {
        const QStringList watched = m_events->files() + m_events->directories();
        if (!watched.isEmpty())
            m_events->removePaths(watched);
    }
    m_watchingFile = false;
    m_dirWatchPath.reset();
    m_dirWatchInode.reset();
    m_dirWatchAnchor.reset();
}

void MarkdownDocumentModel::watchParentDirectory()
{
    const std::optional<QString> anchor = nearestExistingAncestor();
    if (!anchor) {
        if (DocumentPaths::folderPart(m_path).isEmpty())
            return;
        onLogError(u"md watch fallback failed: "_s + m_path + u" — 존재하는 조상 폴더가 없다. "_s +
                   u"이 문서의 외부 변경 감지가 꺼진다."_s);
        return;
    }
    QString dir = *anchor;
    while (true) {
        if (WatchPaths::add(*events(), dir))
            break;
        int error = errno;
        if (::access(QFile::encodeName(dir).constData(), R_OK) != 0)
            error = errno;
        const QString up = DocumentPaths::folderPart(dir);
        if (up.isEmpty() || up == dir) {
            onLogError(u"md watch fallback failed: "_s + m_path + u" — "_s +
                       DocumentPaths::describeErrno(error) + u". "_s +
                       u"이 문서의 외부 변경 감지가 꺼진다."_s);
            return;
        }
        dir = up;
    }
    m_dirWatchPath = dir;
    m_dirWatchInode = DocumentPaths::inodeOfDirectory(dir);
    m_dirWatchAnchor = anchor;
    logIfWatchingAboveParent(dir);
}

void MarkdownDocumentModel::logIfWatchingAboveParent(const QString& dir)
{
    const QString folder = DocumentPaths::folderPart(m_path);
    if (dir == folder)
        return;
    onLogInfo(u"md watch fallback: "_s + DocumentPaths::lastComponent(m_path) + u" — 부모 폴더("_s + folder +
              u")가 없어 "_s + QString::number(DocumentPaths::ancestorDistance(folder, dir)) + u"단계 위("_s +
              dir + u")를 감시한다. 폴더 워처는 직속 항목만 보므로 이 구간에는 파일 복귀를 "_s +
              u"즉시 못 잡고, 중간 폴더가 생길 때 한 단계씩 내려와 회복한다."_s);
}

void MarkdownDocumentModel::onFolderEvent()
{
    if (fileExists(m_path))
        onFileEvent();
    else
        rearmParentWatcherIfStale();
}

void MarkdownDocumentModel::rearmParentWatcherIfStale()
{
    if (!m_dirWatchPath)
        return;
    const bool stillThere = DocumentPaths::isFolder(*m_dirWatchPath);
    const bool sameInode = DocumentPaths::inodeOfDirectory(*m_dirWatchPath) == m_dirWatchInode;
    if (nearestExistingAncestor() == m_dirWatchAnchor && stillThere && sameInode)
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

std::optional<QString> MarkdownDocumentModel::flushOrEvacuate()
{
    pullEdits();
    settle();
    cancelAutosave();
    if (!isDirty())
        return std::nullopt;
    save(false);
    if (!isDirty())
        return std::nullopt;
    return evacuateUnsavedEdits(skipReason());
}

MarkdownDocumentModel::EvacuationReason MarkdownDocumentModel::skipReason() const
{
    if (!fileExists(m_path))
        return EvacuationReason::missing;
    if (m_conflict == DocumentConflict::externalChange)
        return EvacuationReason::externalChange;
    if (m_conflict == DocumentConflict::unreadable)
        return EvacuationReason::unreadable;
    return EvacuationReason::writeFailed;
}

QString MarkdownDocumentModel::reasonText(EvacuationReason reason)
{
    switch (reason) {
    case EvacuationReason::missing:
        return u"원래 경로에 파일이 없어(외부 삭제·이동, 또는 순환 링크) 저장할 자리가 없었다"_s;
    case EvacuationReason::unreadable:
        return u"원본을 읽지 못해(비UTF8·권한) 그 위에 쓰는 것을 막았다"_s;
    case EvacuationReason::externalChange:
        return u"외부(다른 에디터·다듬기 세션의 Claude)가 파일을 먼저 고쳐 자동 저장이 보류됐다(덮어쓸지는 사람이 골라야 한다)"_s;
    case EvacuationReason::writeFailed:
        break;
    }
    return u"쓰기 자체가 실패했다(권한·디스크·링크 미해결 — 위 로그 참고)"_s;
}

std::optional<QString> MarkdownDocumentModel::evacuateUnsavedEdits(EvacuationReason reason)
{
    if (m_text.isEmpty())
        return std::nullopt;
    const QString why = reasonText(reason);
    // A rescue folder first: a copy beside a document whose folder is gone or full is found by no one, or
    // not written at all.
    QStringList places;
    for (const QString& folder : std::as_const(rescueFolders))
        if (UnsavedEdits::prepare(folder))
            places.append(folder);
    const std::optional<QString> near = nearestExistingAncestor();
    if (near)
        places.append(*near);
    if (places.isEmpty()) {
        onLogError(u"md evacuation failed: "_s + m_path + u" — "_s + why + u". 대피 사본을 둘 폴더가 "_s +
                   u"하나도 없다. 미저장 "_s + count() + u"자를 잃는다."_s);
        return std::nullopt;
    }
    for (qsizetype i = 0; i < places.size(); ++i)
        if (std::optional<QString> copy = evacuateInto(places[i], why, i + 1 == places.size()))
            return copy;
    return std::nullopt;
}

std::optional<QString> MarkdownDocumentModel::evacuateInto(const QString& folder, const QString& why,
                                                           bool lastPlace)
{
    const QString loss =
        lastPlace ? u"미저장 "_s + count() + u"자를 잃는다."_s : u"다음 자리에 남기기를 시도한다."_s;
    const QByteArray body = m_text.toUtf8();
    const EvacuationSlot slot = evacuationURL(folder, body);
    switch (slot.kind) {
    case EvacuationSlot::Kind::use:
        if (auto written = MarkdownFileWriter::writeNew(slot.url, body, sideFilePermissions()); written) {
            // Found again by this document's path; unlabelled, by its name and fingerprint as before.
            (void)UnsavedEdits::label(slot.url, m_path, sideFilePermissions());
            onLogError(u"md unsaved edits evacuated: "_s + m_path + u" → "_s + slot.url + u" — "_s + why +
                       u". "_s + u"미저장 "_s + count() + u"자를 "_s + placeOf(folder) +
                       u"에 남겼다(원래 경로에 되살리지도, 원본을 "_s +
                       u"덮지도 않는다). 필요하면 이 파일을 직접 옮길 것."_s);
            return slot.url;
        } else {
            onLogError(u"md evacuation failed: "_s + m_path + u" → "_s + slot.url + u" — "_s + why + u". "_s +
                       written.error().message + u". "_s + loss);
        }
        return std::nullopt;
    case EvacuationSlot::Kind::alreadySaved:
        onLogInfo(u"md unsaved edits already evacuated: "_s + m_path + u" → "_s + slot.url + u" — "_s + why +
                  u". "_s + u"같은 내용의 사본이 이미 있어 새로 만들지 않았다."_s);
        return slot.url;
    case EvacuationSlot::Kind::exhausted:
        break;
    }
    onLogError(u"md evacuation failed: "_s + m_path + u" — "_s + why + u". 대피 사본 이름을 "_s +
               QString::number(evacuationAttempts) + u"번 시도해도 비어 있는 것을 못 찾았다. "_s + loss);
    return std::nullopt;
}

QString MarkdownDocumentModel::placeOf(const QString& folder) const
{
    const QString own = DocumentPaths::folderPart(m_path);
    if (folder == own)
        return u"문서 옆"_s;
    if (rescueFolders.contains(folder))
        return u"대피 폴더("_s + folder + u')';
    return u"문서보다 "_s + QString::number(DocumentPaths::ancestorDistance(own, folder)) +
           u"단계 위 폴더("_s + folder + u')';
}

unsigned MarkdownDocumentModel::sideFilePermissions() const
{
    // The copy may land far above the document, even in a shared folder: it is never more readable than
    // the document was, and private when that is no longer known.
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0600;
}

MarkdownDocumentModel::EvacuationSlot MarkdownDocumentModel::evacuationURL(const QString& folder,
                                                                           const QByteArray& body) const
{
    const QString stem = evacuationStem(folder);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int n = 1; n <= evacuationAttempts; ++n) {
        const QString candidate =
            prefix + stem + (n >= 2 ? QLatin1Char('-') + QString::number(n) : QString()) + u".unsaved"_s;
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0)
            return {EvacuationSlot::Kind::use, candidate};
        QFile existing(candidate);
        // Another document's copy of the same fingerprint is never taken for this one's.
        if (S_ISREG(st.st_mode) && existing.open(QIODevice::ReadOnly) && existing.readAll() == body &&
            UnsavedEdits::belongsTo(candidate, m_path))
            return {EvacuationSlot::Kind::alreadySaved, candidate};
    }
    return {EvacuationSlot::Kind::exhausted, {}};
}

QString MarkdownDocumentModel::evacuationStem(const QString& folder) const
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString relative =
        m_path.startsWith(prefix) ? m_path.mid(prefix.size()) : DocumentPaths::lastComponent(m_path);
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    return relative + u"--"_s + DocumentPaths::pathFingerprint(m_path);
}

std::optional<QString> MarkdownDocumentModel::nearestExistingAncestor() const
{
    return DocumentPaths::nearestExistingAncestor(m_path);
}

// --- Background reads and writes of a large buffer --------------------------------------------------------

bool MarkdownDocumentModel::isLarge() const
{
    return std::max(m_text.size(), m_savedText.size()) >= backgroundSize;
}

void MarkdownDocumentModel::requestSave(bool force)
{
    pullEdits();
    cancelAutosave();
    // A cut buffer is refused by save() with its log line; a small one is written at once.
    if (m_cut || (!m_job && !isLarge())) {
        save(force);
        return;
    }
    startJob(true, force);
}

void MarkdownDocumentModel::onFileEvent()
{
    pullEdits();
    if (m_job || isLarge())
        startJob(false, false);
    else
        handleExternalChange();
}

void MarkdownDocumentModel::startJob(bool save, bool force, bool load)
{
    if (m_job) {
        if (load) {
            m_loadQueued = true;
        } else if (save) {
            m_saveQueued = true;
            m_queuedForce = m_queuedForce || force;
        } else {
            m_checkQueued = true;
        }
        return;
    }
    // Re-armed before the read, as handleExternalChange() does.
    if (!save)
        startWatching();
    const Job job{save, load, force, m_path, m_text, m_savedText, readLimit, headLimit};
    const quint64 id = ++m_jobCount;
    const quint64 version = m_textVersion;
    auto* watcher = new QFutureWatcher<JobResult>(this);
    connect(watcher, &QFutureWatcher<JobResult>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        finishJob(id);
    });
    auto done = std::make_shared<QSemaphore>();
    m_job = Running{id, QtConcurrent::run([job, version, done] {
                        JobResult result = runJob(job);
                        result.textVersion = version;
                        done->release();
                        return result;
                    }),
                    done};
    watcher->setFuture(m_job->future);
}

MarkdownDocumentModel::JobResult MarkdownDocumentModel::runJob(const Job& job)
{
    JobResult result;
    result.job = job;
    if (job.load) {
        result.existed = fileExists(job.path);
        result.disk = readFile(job.path, job.readLimit, job.headLimit);
        return result;
    }
    if (!job.save) {
        result.disk = readFile(job.path, job.readLimit, job.headLimit);
        if (result.disk.kind == DiskRead::Kind::text && !result.disk.cut) {
            result.diskIsText = DocumentPaths::sameText(result.disk.text, job.text);
            result.diskIsSaved = DocumentPaths::sameText(result.disk.text, job.savedText);
        }
        return result;
    }
    // The steps of save(), on copies.
    result.existed = fileExists(job.path);
    if (result.existed) {
        result.disk = readFile(job.path, job.readLimit, job.headLimit);
        if (result.disk.kind != DiskRead::Kind::text)
            return result;
        result.diskIsSaved = DocumentPaths::sameText(result.disk.text, job.savedText);
        result.diskIsText = DocumentPaths::sameText(result.disk.text, job.text);
        if (!job.force && (result.disk.cut || (!result.diskIsSaved && !result.diskIsText)))
            return result;
    } else if (!job.force) {
        return result;
    }
    const MarkdownFileWriter::Target target = MarkdownFileWriter::target(job.path);
    if (target.kind != MarkdownFileWriter::Target::Kind::resolved) {
        result.write = JobResult::Write::unresolved;
        result.hops = target.hops;
        return result;
    }
    result.url = target.url;
    result.links = MarkdownFileWriter::hardLinkCount(target.url);
    const auto written =
        MarkdownFileWriter::write(target.url, job.text.toUtf8(), MarkdownFileWriter::modeFor(result.links));
    result.write = written ? JobResult::Write::written : JobResult::Write::failed;
    if (!written)
        result.error = written.error().message;
    return result;
}

void MarkdownDocumentModel::finishJob(quint64 id)
{
    pullEdits();
    if (!m_job || m_job->id != id)
        return;
    const JobResult result = m_job->future.result();
    m_job.reset();
    applyResult(result);
    if (!m_job && std::exchange(m_loadQueued, false)) {
        // A read of the file answers every save and check that was asked for meanwhile.
        m_saveQueued = false;
        m_queuedForce = false;
        m_checkQueued = false;
        requestLoad();
    }
    // What was typed while the write ran waits for its own autosave.
    if (result.write == JobResult::Write::written && isDirty() && !m_conflict && !hasPendingAutosave() &&
        !m_saveQueued)
        scheduleAutosave();
    if (!m_job && std::exchange(m_saveQueued, false)) {
        const bool force = std::exchange(m_queuedForce, false);
        if (force || isDirty())
            requestSave(force);
    }
    if (!m_job && std::exchange(m_checkQueued, false))
        onFileEvent();
    if (!m_job)
        emit settled();
}

void MarkdownDocumentModel::settle()
{
    pullEdits();
    if (!m_job)
        return;
    m_job->future.waitForFinished();
    const JobResult result = m_job->future.result();
    m_job.reset();
    // The caller reads or writes at once, which answers what was asked for meanwhile.
    m_saveQueued = false;
    m_queuedForce = false;
    m_checkQueued = false;
    m_loadQueued = false;
    applyResult(result);
    emit settled();
}

void MarkdownDocumentModel::applyResult(const JobResult& result)
{
    if (result.job.load)
        applyLoad(result.existed, result.disk);
    else if (result.job.save)
        applySave(result);
    else
        applyCheck(result);
}

void MarkdownDocumentModel::applySave(const JobResult& result)
{
    if (result.existed) {
        m_loggedMissingFile = false;
        const std::optional<QString> disk =
            noteRead(result.disk, result.job.force ? u"save"_s : u"autosave"_s);
        if (!disk) {
            setConflict(DocumentConflict::unreadable);
            if (result.job.force)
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

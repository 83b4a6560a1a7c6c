#pragma once
// One markdown file open for editing: the buffer the editor binds to, the text last known on disk, and the
// conflict that stops automatic reconciliation. Loads, watches, autosaves, and refuses every write that
// could destroy content it has not seen; a write that fails is kept as state with its reason, and edits
// that cannot be saved are left in a side copy, in the first of the rescue folders that takes it (else
// beside the document). A file larger
// than the read limit is held as its head only and is read-only: nothing is ever written from a cut
// buffer. Main thread.

#include "DocumentConflict.h"
#include "MarkdownFileWriter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

class MarkdownDocumentModel : public QObject {
    Q_OBJECT
public:
    enum class EvacuationReason { missing, unreadable, externalChange, writeFailed };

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

    explicit MarkdownDocumentModel(QString path, QObject* parent = nullptr);
    ~MarkdownDocumentModel() override;

    const QString& path() const { return m_path; }
    std::function<void(const QString&)> onLogInfo = [](const QString&) {};
    std::function<void(const QString&)> onLogError = [](const QString&) {};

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

    void load();
    void save(bool force);
    void scheduleAutosave();
    void startWatching();
    void stopWatching();
    void handleExternalChange();
    // Saves pending edits, or keeps them in a side copy: the copy's path, when one holds them.
    std::optional<QString> flushOrEvacuate();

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

signals:
    void textChanged();
    void savedTextChanged();
    void conflictChanged();
    void cutChanged();
    void saveFailureChanged();

private:
    std::optional<QString> readDisk(const QString& context);
    void noteBlockedWrite();
    void watchParentDirectory();
    void rearmParentWatcherIfStale();
    void logIfWatchingAboveParent(const QString& dir);
    void onFolderEvent();
    void cancelAutosave();
    void write();
    void setSavedText(const QString& text);
    void setConflict(std::optional<DocumentConflict> conflict);
    void setCut(std::optional<Cut> cut);
    void setSaveFailure(std::optional<QString> reason);
    // Leaves the copy in `folder`: its path, none when it could not.
    std::optional<QString> evacuateInto(const QString& folder, const QString& why, bool lastPlace);
    // The text last read becomes the buffer and the saved text, cut or whole as it was read.
    void adoptDisk(const QString& text);
    QString count() const;
    unsigned sideFilePermissions() const;
    QFileSystemWatcher* events();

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
    QFileSystemWatcher* m_events = nullptr;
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
};

#pragma once
// Makes one process at a time the owner of the state folder: an exclusive `flock` on "vorn.lock" inside it,
// held while this object lives. The kernel drops the lock with the process, so a crashed run leaves nothing
// that keeps the next one out, and the descriptor is closed on exec so no child holds it on. On a folder no
// one can write to (a read-only mount), a lock file already there is locked through a read-only descriptor,
// and where none can be made the folder itself is locked (or, where it cannot be made either, the nearest
// folder above it that is there): two runs on such a folder would still each tick the schedules and answer
// the messengers. Where the file system of such a folder cannot lock at all (NFS takes an exclusive lock
// only on a descriptor open for writing), the run goes on without a lock, as runs did before there was one.

#include <QString>

class StateFolderLock {
public:
    enum class Outcome {
        taken,
        // Another process holds it.
        heldElsewhere,
        // The folder cannot be written to and its file system refuses to lock it: going on without a lock
        // (`error()` says why).
        notLockable,
        // The lock file (or the folder) could not be made, opened or locked; `error()` says why.
        failed,
    };

    static QString fileName();

    // `folder` is made when missing; nothing else in it is touched.
    explicit StateFolderLock(QString folder);
    ~StateFolderLock();
    StateFolderLock(const StateFolderLock&) = delete;
    StateFolderLock& operator=(const StateFolderLock&) = delete;

    // Without waiting. Taking a lock this object already holds says so again.
    Outcome tryTake();
    bool held() const { return m_held; }
    // What is locked: the lock file, or the folder where no lock file can be made.
    QString path() const;
    QString error() const { return m_error; }

private:
    // Opens the lock file, or the folder that stands in for it; false with `m_error` set when neither can be.
    bool open();
    bool openFolder(const QString& folder);
    // Opens `path` for reading only; false with errno set when it cannot be.
    bool openReadOnly(const QByteArray& path, int flags);

    QString m_folder;
    QString m_lockedFolder;
    int m_fd = -1;
    // The descriptor is open for reading only: the folder cannot be written to.
    bool m_readOnly = false;
    bool m_held = false;
    QString m_error;
};

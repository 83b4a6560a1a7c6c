#pragma once
// Makes one process at a time the owner of the state folder: an exclusive `flock` on "vorn.lock" inside it,
// held while this object lives. The kernel drops the lock with the process, so a crashed run leaves nothing
// that keeps the next one out, and the descriptor is closed on exec so no child holds it on. On a folder no
// one can write to (a read-only mount), a lock file already there is locked through a read-only descriptor,
// and where none can be made the lock is done without: no other run can change that state either.

#include <QString>

class StateFolderLock {
public:
    enum class Outcome {
        taken,
        // Another process holds it.
        heldElsewhere,
        // The folder cannot be written to and holds no lock file: this process goes on without one.
        skipped,
        // The lock file could not be made or opened; `error()` says why.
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
    // Going on without a lock, as none can be made (the reason is in `error()`).
    bool skipped() const { return m_skipped; }
    QString path() const;
    QString error() const { return m_error; }

private:
    QString m_folder;
    int m_fd = -1;
    bool m_held = false;
    bool m_skipped = false;
    QString m_error;
};

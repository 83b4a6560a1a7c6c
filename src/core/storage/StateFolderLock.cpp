#include "StateFolderLock.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString StateFolderLock::fileName()
{
    return u"vorn.lock"_s;
}

namespace {

bool unwritable(int error)
{
    return error == EROFS || error == EACCES || error == EPERM;
}

// A lock refused by the file system, not held by anyone: no lock manager (ENOLCK), no locks at all, or an
// exclusive lock on a descriptor not open for writing where locks are byte ranges underneath (NFS: EBADF).
bool cannotLock(int error)
{
    return error == ENOLCK || error == EBADF || error == EOPNOTSUPP || error == EINVAL;
}

// The nearest folder above `folder` that is there, when it refuses writes; empty otherwise.
QString unwritableAncestor(const QString& folder)
{
    QFileInfo at(folder);
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    if (!at.isDir())
        return {};
    if (::access(QFile::encodeName(at.absoluteFilePath()).constData(), W_OK) == 0)
        return {};
    return unwritable(errno) ? at.absoluteFilePath() : QString();
}

} // namespace

StateFolderLock::StateFolderLock(QString folder) : m_folder(std::move(folder)) {}

StateFolderLock::~StateFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString StateFolderLock::path() const
{
    return m_lockedFolder.isEmpty() ? QDir(m_folder).filePath(fileName()) : m_lockedFolder;
}

bool StateFolderLock::openFolder(const QString& folder)
{
    // flock needs no write access, on a folder as on a file.
    m_lockedFolder = folder;
    if (!openReadOnly(QFile::encodeName(folder), O_DIRECTORY))
        m_error = SystemErrorText::describe(errno);
    return m_fd >= 0;
}

bool StateFolderLock::openReadOnly(const QByteArray& path, int flags)
{
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | flags);
    m_readOnly = m_fd >= 0;
    return m_readOnly;
}

bool StateFolderLock::open()
{
    if (!QDir().mkpath(m_folder)) {
        if (const QString above = unwritableAncestor(m_folder); !above.isEmpty())
            return openFolder(above);
        m_error = u"폴더를 만들 수 없습니다"_s;
        return false;
    }
    const QByteArray native = QFile::encodeName(path());
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0 && unwritable(errno)) {
        // flock needs no write access: a lock file that is there still keeps a second run out.
        if (!openReadOnly(native, 0) && errno == ENOENT)
            return openFolder(m_folder);
    }
    if (m_fd < 0)
        m_error = SystemErrorText::describe(errno);
    return m_fd >= 0;
}

StateFolderLock::Outcome StateFolderLock::tryTake()
{
    if (m_held)
        return Outcome::taken;
    if (m_fd < 0 && !open())
        return Outcome::failed;
    int result = 0;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_held = true;
        return Outcome::taken;
    }
    const int error = errno;
    if (error == EWOULDBLOCK)
        return Outcome::heldElsewhere;
    m_error = SystemErrorText::describe(error);
    // Nothing this run writes can land in a folder no one can write to, so going on without the lock costs
    // what it did before there was one; a writable folder that cannot be locked keeps its refusal.
    return m_readOnly && cannotLock(error) ? Outcome::notLockable : Outcome::failed;
}

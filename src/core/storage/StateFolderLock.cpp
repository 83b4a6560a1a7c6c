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
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_error = SystemErrorText::describe(errno);
    return m_fd >= 0;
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
        m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0 && errno == ENOENT)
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
    if (errno == EWOULDBLOCK)
        return Outcome::heldElsewhere;
    m_error = SystemErrorText::describe(errno);
    return Outcome::failed;
}

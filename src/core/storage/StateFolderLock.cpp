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

// Why the folder could not be made: the nearest folder that is there refuses writes, or 0.
int unwritableAncestor(const QString& folder)
{
    QFileInfo at(folder);
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    if (!at.isDir())
        return 0;
    if (::access(QFile::encodeName(at.absoluteFilePath()).constData(), W_OK) == 0)
        return 0;
    return unwritable(errno) ? errno : 0;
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
    return QDir(m_folder).filePath(fileName());
}

StateFolderLock::Outcome StateFolderLock::tryTake()
{
    if (m_held)
        return Outcome::taken;
    if (m_skipped)
        return Outcome::skipped;
    if (m_fd < 0) {
        if (!QDir().mkpath(m_folder)) {
            if (const int error = unwritableAncestor(m_folder)) {
                m_error = SystemErrorText::describe(error);
                m_skipped = true;
                return Outcome::skipped;
            }
            m_error = u"폴더를 만들 수 없습니다"_s;
            return Outcome::failed;
        }
        const QByteArray native = QFile::encodeName(path());
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0 && unwritable(errno)) {
            const int error = errno;
            // flock needs no write access: a lock file that is there still keeps a second run out.
            m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0 && errno == ENOENT) {
                m_error = SystemErrorText::describe(error);
                m_skipped = true;
                return Outcome::skipped;
            }
        }
        if (m_fd < 0) {
            m_error = SystemErrorText::describe(errno);
            return Outcome::failed;
        }
    }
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

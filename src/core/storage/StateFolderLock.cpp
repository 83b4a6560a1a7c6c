#include "StateFolderLock.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString StateFolderLock::fileName()
{
    return u"vorn.lock"_s;
}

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
    if (m_fd < 0) {
        if (!QDir().mkpath(m_folder)) {
            m_error = u"폴더를 만들 수 없습니다"_s;
            return Outcome::failed;
        }
        const QByteArray native = QFile::encodeName(path());
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

#include "ProjectFolder.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectFolder {

std::optional<Problem> problem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0)
        return !path.isEmpty() && errno == EACCES ? Problem::unreadable : Problem::missing;
    if (!S_ISDIR(status.st_mode))
        return Problem::notAFolder;
    // Opening it is the test that counts: permission bits alone say nothing about ACLs or mounts.
    DIR* handle = ::opendir(native.constData());
    if (!handle)
        return Problem::unreadable;
    ::closedir(handle);
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return Problem::unreadable;
    return std::nullopt;
}

} // namespace ProjectFolder

#include "SmallDisk.h"

#include "support/shims/FaultShim.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Before main, while the program has one thread: a mount namespace of its own, so a mount left by a crash
// goes away with the process and nothing is seen outside. Without the right to, mounts are not tried.
bool g_privateMounts = [] {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

} // namespace

bool SmallDisk::mayMount()
{
    return g_privateMounts;
}

SmallDisk::SmallDisk(const QString& folder, int sizeKiB)
    : m_folder(folder), m_filler(folder + QStringLiteral("/.filler"))
{
    QDir().mkpath(folder);
    if (!g_privateMounts)
        return;
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void SmallDisk::fill(qint64 freeBytes)
{
    if (!m_mounted) {
        FaultShim::limitSpace(freeBytes, QFile::encodeName(m_folder).constData());
        return;
    }
    const int fd =
        ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    off_t size = 0;
    while (true) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // Give back what is to stay free, in whole pages.
    const off_t keep = std::max<off_t>(0, size - off_t((freeBytes + 4095) / 4096 * 4096));
    if (::ftruncate(fd, keep) != 0) {
    }
    ::close(fd);
}

void SmallDisk::release()
{
    FaultShim::limitSpace(-1);
    QFile::remove(m_filler);
}

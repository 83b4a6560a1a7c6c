/*
 * Turns a folder read-only with a bind mount or, failing that, the fault shim; m_mounted records
 * which, so release() unmounts only what protect() mounted.
 */
#include "ReadOnlyFolder.h"

#include "SmallDisk.h"
#include "support/shims/FaultShim.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : m_folder(folder)
{
    QDir().mkpath(folder);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    release();
}

void ReadOnlyFolder::protect()
{
    if (m_mounted)
        return;
    const QByteArray path = QFile::encodeName(m_folder);
    // Linux ignores MS_RDONLY while creating a bind mount, so a second, remounting call has to
    // apply it.
    if (SmallDisk::mayMount() &&
        ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0) {
        m_mounted =
            ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (!m_mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    if (!m_mounted)
        FaultShim::readOnly(path.constData());
}

void ReadOnlyFolder::release()
{
    // MNT_DETACH lets the unmount go through even while something below is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    m_mounted = false;
    FaultShim::limitSpace(-1);
}

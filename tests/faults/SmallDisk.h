#pragma once
// A small disk for the full-disk cases: a tmpfs mounted over a folder when the test may mount one (as CI
// runs, as root, in a mount namespace of the test's own), else the fault shim's space limit standing in.

#include <QString>
#include <QtGlobal>

class SmallDisk {
public:
    // Mounts `sizeKiB` over `folder` (made when missing) when it can.
    SmallDisk(const QString& folder, int sizeKiB);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether a real file system is mounted.
    bool real() const { return m_mounted; }
    // Whether this program may mount (as root, in a mount namespace of its own).
    static bool mayMount();
    // Leaves about `freeBytes` free (a page's worth on tmpfs): a filler file takes the rest.
    void fill(qint64 freeBytes);
    // Gives the filler's space back.
    void release();

private:
    QString m_folder;
    QString m_filler;
    bool m_mounted = false;
};

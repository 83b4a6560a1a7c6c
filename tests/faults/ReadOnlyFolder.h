#pragma once
// A folder made read-only as a read-only mount makes it (chmod would not stop root): the folder bound over
// itself and remounted read-only where the test may mount, else the fault shim refusing writes below it.

#include <QString>

class ReadOnlyFolder {
public:
    // Makes `folder` when missing; it stays writable until protect().
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    void protect();
    // Writable again.
    void release();
    // Whether a real read-only mount stands in.
    bool real() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

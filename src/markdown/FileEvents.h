#pragma once
// One inotify instance whose watches may be added on any thread: adding one looks the path up, which blocks
// on a mount that stopped answering, so the document model adds them on its folder's lane. Events are read
// on the owner's thread and reported by watch number.

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

class FileEvents : public QObject {
    Q_OBJECT
public:
    // What a watch reports: for a file its changes, renames and removal; for a folder also its entries'.
    enum class Kind { file, folder };

    explicit FileEvents(QObject* parent = nullptr);
    ~FileEvents() override;

    // The instance, kept open for as long as a job that may add a watch holds it.
    struct Handle {
        int fd = -1;
        ~Handle();
    };
    std::shared_ptr<Handle> handle() const { return m_handle; }

    // Any thread. The watch number, or -1 with errno set.
    static int add(const std::shared_ptr<Handle>& handle, const QString& path, Kind kind);
    // The owner's thread; names no path, so it never blocks.
    void remove(int watch);

signals:
    // Queued after the read that found it, once per watch and read.
    void changed(int watch);

private:
    void read();

    std::shared_ptr<Handle> m_handle;
    QSocketNotifier* m_notifier = nullptr;
};

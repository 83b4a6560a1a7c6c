#pragma once
// The append-only audit log: every event goes to an in-memory ring of recent entries and, as one line,
// to audit.log. Write failures are counted and described; the log recovers by itself and then says how
// many lines the file lost. Never throws; `log` may be called from any thread.

#include "AuditEvent.h"
#include "AuditLogEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

class AuditLogger {
public:
    // The system call that appends bytes; tests pass one that fails, stops short or makes no progress.
    using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

    static constexpr int bufferLimit = 500;

    explicit AuditLogger(QString fileURL, WriteFunction write = {});
    AuditLogger(const AuditLogger&) = delete;
    AuditLogger& operator=(const AuditLogger&) = delete;

    void log(const AuditEvent& event);
    // Newest first; while failing the first element describes the failure.
    QList<AuditLogEntry> recent(int limit) const;

    std::optional<QString> lastFailure() const;
    int failureCount() const;
    int lostInRun() const;
    bool failing() const;
    QString fileURL() const { return m_fileURL; }

    // The file line of an entry: time, tab, kind, tab, summary with tab and line ends escaped, line feed.
    static QByteArray fileLine(const AuditLogEntry& entry);

private:
    struct RecoveryLine {
        QByteArray line;
        int lost = 0;
    };

    void appendLocked(AuditLogEntry entry);
    std::optional<QString> appendToFile(const QByteArray& line);
    std::optional<RecoveryLine> recordWriteResult(const std::optional<QString>& failure, int restoringLost);
    static QString rollbackTornWrite(int fd, qint64 wrote, std::optional<off_t> sizeBefore);
    // Cuts off a last line that a run killed in the middle of its write left without its line feed.
    static void dropTornTail(int fd, const QByteArray& path);
    static QString posixReason(int error);

    const QString m_fileURL;
    const WriteFunction m_write;

    mutable std::mutex m_lock;    // the ring and the failure fields
    std::once_flag m_tailChecked; // before this run's first line reaches the file
    std::deque<AuditLogEntry> m_buffer;
    int m_failureCount = 0;
    std::optional<QString> m_lastFailure;
    std::optional<QDateTime> m_lastFailureAt;
    bool m_failing = false;
    int m_lostInRun = 0;

    // Appends (with their rollback) run one at a time, so truncating a torn line can never cut off a
    // line that another thread of this process appended meanwhile.
    std::mutex m_fileLock;
};

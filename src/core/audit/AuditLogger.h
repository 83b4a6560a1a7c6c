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
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class AuditLogger {
public:
    // The system call that appends bytes; tests pass one that fails, stops short or makes no progress.
    using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

    static constexpr int bufferLimit = 500;

    explicit AuditLogger(QString fileURL, WriteFunction write = {});
    // Lines asked still reach the file; nothing is told of them any more.
    ~AuditLogger();
    AuditLogger(const AuditLogger&) = delete;
    AuditLogger& operator=(const AuditLogger&) = delete;

    // The entry is in the ring at once; its line is appended off the calling thread, after every line
    // logged before it (StateFileWriter::append), so a slow disk holds up no window.
    void log(const AuditEvent& event);
    // Newest first; while failing the first element describes the failure.
    QList<AuditLogEntry> recent(int limit) const;

    std::optional<QString> lastFailure() const;
    int failureCount() const;
    int lostInRun() const;
    bool failing() const;
    QString fileURL() const;

    // Called on the appending thread after each line's append, failed or not (the failure fields are then
    // current): an owner posts itself a look at them.
    void setOnAppended(std::function<void()> appended);
    // Waits until every line logged so far has been appended or failed, at most `timeoutMs`.
    bool waitForWrites(int timeoutMs) const;

    // The file line of an entry: time, tab, kind, tab, summary with tab and line ends escaped, line feed.
    static QByteArray fileLine(const AuditLogEntry& entry);

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

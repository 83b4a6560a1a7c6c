#include "AuditLogger.h"

#include "core/process/Clock.h"
#include "core/storage/StateFileWriter.h"
#include "core/storage/SystemErrorText.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString escapedForLine(const QString& summary)
{
    QString out;
    out.reserve(summary.size());
    for (const QChar c : summary) {
        switch (c.unicode()) {
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

AuditLogEntry makeEntry(AuditKind kind, QString summary, QDateTime at)
{
    return AuditLogEntry{QUuid::createUuid(), std::move(at), kind, std::move(summary)};
}

QString tornPrefix(qint64 wrote)
{
    return QStringLiteral(" · 찢긴 조각 ") + QString::number(wrote);
}

} // namespace

// What the appending thread reaches: it outlives the logger while lines are still on their way.
struct AuditLogger::Core {
    Core(QString url, WriteFunction writeCall) : fileURL(std::move(url)), write(std::move(writeCall)) {}

    void appendLocked(AuditLogEntry entry);
    std::optional<QString> appendToFile(const QByteArray& line);
    struct RecoveryLine {
        QByteArray line;
        int lost = 0;
    };
    std::optional<RecoveryLine> recordWriteResult(const std::optional<QString>& failure, int restoringLost);
    // On the appending thread: the line, and the recovery line it may bring.
    void append(const QByteArray& line);
    static QString rollbackTornWrite(int fd, qint64 wrote, std::optional<off_t> sizeBefore);
    // Cuts off a last line that a run killed in the middle of its write left without its line feed.
    static void dropTornTail(int fd, const QByteArray& path);
    static QString posixReason(int error);

    const QString fileURL;
    const WriteFunction write;

    mutable std::mutex lock;    // the ring, the failure fields and the callback
    std::once_flag tailChecked; // before this run's first line reaches the file
    std::deque<AuditLogEntry> buffer;
    int failureCount = 0;
    std::optional<QString> lastFailure;
    std::optional<QDateTime> lastFailureAt;
    bool failing = false;
    int lostInRun = 0;
    std::function<void()> appended;

    // Appends (with their rollback) run one at a time, so truncating a torn line can never cut off a
    // line that another thread of this process appended meanwhile.
    std::mutex fileLock;
};

AuditLogger::AuditLogger(QString fileURL, WriteFunction write)
    : m_core(std::make_shared<Core>(std::move(fileURL), write ? std::move(write) : WriteFunction(&::write)))
{}

AuditLogger::~AuditLogger()
{
    setOnAppended({});
}

QString AuditLogger::fileURL() const
{
    return m_core->fileURL;
}

void AuditLogger::setOnAppended(std::function<void()> appended)
{
    std::lock_guard guard(m_core->lock);
    m_core->appended = std::move(appended);
}

bool AuditLogger::waitForWrites(int timeoutMs) const
{
    return StateFileWriter::waitForPath(m_core->fileURL, timeoutMs);
}

void AuditLogger::log(const AuditEvent& event)
{
    AuditLogEntry entry = makeEntry(event.kind, event.summary, Clock::now());
    QByteArray line;
    {
        std::lock_guard guard(m_core->lock);
        line = fileLine(entry);
        m_core->appendLocked(std::move(entry));
    }
    // In the order logged, whichever thread logs: the queue of the file keeps it.
    StateFileWriter::append(m_core->fileURL, [core = m_core, line] { core->append(line); });
}

void AuditLogger::Core::append(const QByteArray& line)
{
    {
        std::lock_guard fileGuard(fileLock);
        const std::optional<RecoveryLine> recovery = recordWriteResult(appendToFile(line), 0);
        if (recovery)
            recordWriteResult(appendToFile(recovery->line), recovery->lost);
    }
    std::function<void()> tell;
    {
        std::lock_guard guard(lock);
        tell = appended;
    }
    if (tell)
        tell();
}

QList<AuditLogEntry> AuditLogger::recent(int limit) const
{
    QList<AuditLogEntry> out;
    if (limit < 1)
        return out;
    const Core& c = *m_core;
    std::lock_guard guard(c.lock);
    if (c.lastFailure) {
        out.append(makeEntry(AuditKind::systemError,
                             QStringLiteral("audit.log에 지금 못 쓰고 있다 — 누적 ") +
                                 QString::number(c.failureCount) + QStringLiteral("건 실패, 마지막 사유: ") +
                                 *c.lastFailure,
                             c.lastFailureAt.value_or(Clock::now())));
    }
    for (auto it = c.buffer.rbegin(); it != c.buffer.rend() && out.size() < limit; ++it)
        out.append(*it);
    return out;
}

std::optional<QString> AuditLogger::lastFailure() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->lastFailure;
}

int AuditLogger::failureCount() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->failureCount;
}

int AuditLogger::lostInRun() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->lostInRun;
}

bool AuditLogger::failing() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->failing;
}

void AuditLogger::Core::appendLocked(AuditLogEntry entry)
{
    buffer.push_back(std::move(entry));
    while (buffer.size() > static_cast<size_t>(bufferLimit))
        buffer.pop_front();
}

QByteArray AuditLogger::fileLine(const AuditLogEntry& entry)
{
    const QString text = entry.at.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char('\t') +
                         auditKindRawValue(entry.kind) + QLatin1Char('\t') + escapedForLine(entry.summary) +
                         QLatin1Char('\n');
    return text.toUtf8();
}

std::optional<QString> AuditLogger::Core::appendToFile(const QByteArray& line)
{
    const int fd =
        ::open(QFile::encodeName(fileURL).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("열기 실패: ") + posixReason(errno);

    // Once per run, before its first line: nothing of this run is in the file yet, so whatever line has no
    // line feed at the end was torn by an earlier run that was killed while writing it.
    std::call_once(tailChecked, [&] { dropTornTail(fd, QFile::encodeName(fileURL)); });

    std::optional<off_t> sizeBefore;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        sizeBefore = st.st_size;

    const qint64 total = line.size();
    qint64 wrote = 0;
    QString reason;
    while (wrote < total) {
        const ssize_t n = write(fd, line.constData() + wrote, static_cast<size_t>(total - wrote));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            reason = QStringLiteral("쓰기 실패: ") + posixReason(error);
            break;
        }
        if (n == 0) {
            reason = QStringLiteral("쓰기 실패: 진전 0바이트(남은 ") + QString::number(total - wrote) +
                     QStringLiteral("바이트)");
            break;
        }
        wrote += n;
    }
    if (wrote == total) {
        ::close(fd);
        return std::nullopt;
    }
    reason += rollbackTornWrite(fd, wrote, sizeBefore);
    ::close(fd);
    return reason;
}

void AuditLogger::Core::dropTornTail(int fd, const QByteArray& path)
{
    // The log is opened for writing only; the check reads through a descriptor of its own.
    const int reader = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return;
    struct stat st {};
    char last = '\n';
    if (::fstat(reader, &st) != 0 || st.st_size == 0 || ::pread(reader, &last, 1, st.st_size - 1) != 1 ||
        last == '\n') {
        ::close(reader);
        return;
    }
    // A line is short; a tail longer than this is not a torn line of ours, and stays.
    constexpr off_t window = 1 << 20;
    const off_t from = std::max<off_t>(0, st.st_size - window);
    QByteArray tail(qsizetype(st.st_size - from), Qt::Uninitialized);
    const bool read = ::pread(reader, tail.data(), size_t(tail.size()), from) == ssize_t(tail.size());
    ::close(reader);
    const qsizetype newline = read ? tail.lastIndexOf('\n') : -1;
    if (!read || (newline < 0 && from > 0))
        return;
    if (::ftruncate(fd, from + off_t(newline + 1)) != 0) {
    }
}

QString AuditLogger::Core::rollbackTornWrite(int fd, qint64 wrote, std::optional<off_t> sizeBefore)
{
    if (wrote < 1)
        return {};
    if (!sizeBefore)
        return tornPrefix(wrote) + QStringLiteral("바이트를 되돌리지 못했다(쓰기 직전 크기를 못 읽었다)");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return tornPrefix(wrote) + QStringLiteral("바이트를 되돌리지 못했다(현재 크기를 못 읽었다: ") +
               posixReason(errno) + QLatin1Char(')');
    }
    if (st.st_size != *sizeBefore + wrote)
        return tornPrefix(wrote) + QStringLiteral("바이트를 남겼다(그 뒤에 다른 쓰기가 있어 자르지 않았다)");
    if (::ftruncate(fd, *sizeBefore) != 0)
        return tornPrefix(wrote) + QStringLiteral("바이트를 되돌리지 못했다: ") + posixReason(errno);
    return {};
}

QString AuditLogger::Core::posixReason(int error)
{
    // The banner shows the reason to the user: in Korean, whatever the machine's language, with the number
    // for whoever looks it up.
    return SystemErrorText::describe(error) + QStringLiteral(" (errno ") + QString::number(error) +
           QLatin1Char(')');
}

std::optional<AuditLogger::Core::RecoveryLine>
AuditLogger::Core::recordWriteResult(const std::optional<QString>& failure, int restoringLost)
{
    std::lock_guard guard(lock);
    const QDateTime now = Clock::now();
    if (failure) {
        ++failureCount;
        lastFailure = *failure;
        lastFailureAt = now;
        lostInRun += restoringLost + 1;
        if (!failing) {
            failing = true;
            appendLocked(makeEntry(
                AuditKind::systemError,
                QStringLiteral("audit.log 쓰기 실패(직전 줄부터 파일에 안 남는다): ") + *failure, now));
        }
        return std::nullopt;
    }
    if (!failing)
        return std::nullopt;
    failing = false;
    lastFailure.reset();
    lastFailureAt.reset();
    const int lost = lostInRun;
    lostInRun = 0;
    AuditLogEntry entry = makeEntry(AuditKind::info,
                                    QStringLiteral("audit.log 쓰기 복구") + QStringLiteral(" — 직전 구간 ") +
                                        QString::number(lost) + QStringLiteral("건이 파일에 안 남았다"),
                                    now);
    RecoveryLine recovery{fileLine(entry), lost};
    appendLocked(std::move(entry));
    return recovery;
}

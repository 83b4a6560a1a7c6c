#include "PipeLineStream.h"

#include "LineChunker.h"

#include <QPointer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PipeLineStream::PipeLineStream(int fd, QObject* parent) : QObject(parent)
{
    // A second pipe wakes the reader out of poll() when the consumer cancels or goes away.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_reader = std::thread([this, fd] { read(fd); });
}

PipeLineStream::~PipeLineStream()
{
    cancel();
    if (m_reader.joinable())
        m_reader.join();
    for (int end : m_wake) {
        if (end >= 0)
            ::close(end);
    }
}

void PipeLineStream::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    }
}

void PipeLineStream::read(int fd)
{
    LineChunker chunker;
    char buffer[64 * 1024];
    pollfd watched[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    const nfds_t count = m_wake[0] >= 0 ? 2 : 1;
    // Without a wake pipe nothing can interrupt poll(), so it looks at the cancel flag now and then.
    const int timeoutMs = count == 2 ? -1 : 100;
    while (!m_cancelled) {
        const int ready = ::poll(watched, count, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        if (count == 2 && watched[1].revents != 0)
            return;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            QStringList rest;
            if (const std::optional<QString> last = chunker.finish())
                rest.append(*last);
            QMetaObject::invokeMethod(
                this, [this, rest] { deliver(rest, true); }, Qt::QueuedConnection);
            return;
        }
        const QStringList lines = chunker.append(QByteArrayView(buffer, n));
        if (!lines.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, lines] { deliver(lines, false); }, Qt::QueuedConnection);
    }
}

void PipeLineStream::deliver(const QStringList& lines, bool atEnd)
{
    // A slot may cancel or delete the stream; the rest of this batch is then dropped.
    QPointer<PipeLineStream> self = this;
    for (const QString& text : lines) {
        if (!self || m_cancelled)
            return;
        emit line(text);
    }
    if (atEnd && self && !m_cancelled) {
        m_finished = true;
        emit finished();
    }
}

std::unique_ptr<PipeLineStream> pipeLineStream(int fd)
{
    return std::make_unique<PipeLineStream>(fd);
}

/*
 * Buffers raw bytes under a lock and cuts them into lines at each LF, leaving the unterminated
 * tail for the next append() or for finish().
 */
#include "LineChunker.h"

#include <QMutexLocker>

QStringList LineChunker::append(QByteArrayView bytes)
{
    QMutexLocker locker(&m_lock);
    // Only the new bytes can hold an LF.
    qsizetype searchFrom = m_buffer.size();
    m_buffer.append(bytes);
    QStringList lines;
    qsizetype start = 0;
    // With "ab\r\ncd" buffered, the line is "ab", start becomes 4, and the single removal after
    // the loop leaves "cd".
    for (qsizetype lf = m_buffer.indexOf('\n', searchFrom); lf >= 0; lf = m_buffer.indexOf('\n', start)) {
        qsizetype end = lf;
        if (end > start && m_buffer.at(end - 1) == '\r')
            --end;
        lines.append(QString::fromUtf8(m_buffer.constData() + start, end - start));
        start = lf + 1;
    }
    m_buffer.remove(0, start);
    return lines;
}

std::optional<QString> LineChunker::finish()
{
    QMutexLocker locker(&m_lock);
    if (m_buffer.endsWith('\r'))
        m_buffer.chop(1);
    if (m_buffer.isEmpty())
        return std::nullopt;
    const QString line = QString::fromUtf8(m_buffer);
    m_buffer.clear();
    return line;
}

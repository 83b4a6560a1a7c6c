/*
 * Keeps incoming bytes in a buffer guarded by a lock and hands that buffer to LineSplit for the
 * completed lines and the remainder.
 */
#include "LineChunker.h"

#include <core/text/LineSplit.h>

#include <QMutexLocker>

QStringList LineChunker::append(QByteArrayView bytes)
{
    QMutexLocker locker(&m_lock);
    // Only the new bytes can hold an LF.
    const qsizetype searchFrom = m_buffer.size();
    m_buffer.append(bytes);
    return LineSplit::takeLines(m_buffer, searchFrom);
}

std::optional<QString> LineChunker::finish()
{
    QMutexLocker locker(&m_lock);
    return LineSplit::takeRest(m_buffer);
}

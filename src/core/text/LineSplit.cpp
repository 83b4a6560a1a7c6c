/*
 * Finished lines are cut off the front of the caller's buffer by `takeLines`, and `takeRest`
 * empties whatever unterminated text remains.
 */
#include "LineSplit.h"

namespace LineSplit {

QStringList takeLines(QByteArray& buffer, qsizetype searchFrom)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype lf = buffer.indexOf('\n', searchFrom); lf >= 0; lf = buffer.indexOf('\n', start)) {
        qsizetype end = lf;
        if (end > start && buffer.at(end - 1) == '\r')
            --end;
        lines.append(QString::fromUtf8(buffer.constData() + start, end - start));
        start = lf + 1;
    }
    // Removing once, after the loop, keeps the offsets valid; "a\r\nb" yields "a" and leaves "b".
    buffer.remove(0, start);
    return lines;
}

std::optional<QString> takeRest(QByteArray& buffer)
{
    if (buffer.endsWith('\r'))
        buffer.chop(1);
    if (buffer.isEmpty())
        return std::nullopt;
    const QString line = QString::fromUtf8(buffer);
    buffer.clear();
    return line;
}

} // namespace LineSplit

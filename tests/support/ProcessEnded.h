#pragma once
// Whether a process has stopped running: gone from /proc, or a zombie nobody has reaped yet (an orphan's
// adopter may never reap it).

#include <QByteArray>
#include <QFile>
#include <QString>

namespace TestProcess {

inline bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

} // namespace TestProcess

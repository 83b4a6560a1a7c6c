/*
 * Takes the umask from the Umask line of /proc/self/status, or falls back to 022 when no such line
 * can be read.
 */
#include "ProcessUmask.h"

#include <QByteArray>
#include <QFile>
#include <QString>

mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // Parsed as octal: 0022 becomes 18.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    return 022;
}

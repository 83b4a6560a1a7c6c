/*
 * Finds recorded CLI output under the folder named by VORN_TEST_DATA and splits it into raw,
 * non-empty lines.
 */
#pragma once
// Lines recorded from the real CLI, copied into tests/data/claude-cli-2.1.346.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace CliFixtures {

inline QString path(const QString& fileName)
{
    return qEnvironmentVariable("VORN_TEST_DATA") + QStringLiteral("/claude-cli-2.1.346/") + fileName;
}

inline QList<QByteArray> lines(const QString& fileName)
{
    QFile file(path(fileName));
    // A missing file gives the same empty list as an empty one, so callers should check that they
    // got lines.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

} // namespace CliFixtures

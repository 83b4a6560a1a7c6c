#pragma once
// One temporary home for a whole benchmark run (HOME and the XDG folders point into it), and the small
// writers the long-list benchmarks fill it with.

#include <QFile>
#include <QJsonDocument>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace BenchHome {

inline QTemporaryDir& home()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/.cache")).toLocal8Bit());
        qunsetenv("CLAUDE_CONFIG_DIR");
        return true;
    }();
    (void)set;
    return dir;
}

inline void writeJson(const QString& path, const QJsonDocument& document)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(document.toJson(QJsonDocument::Compact));
}

// "stem-00042".
inline QString numbered(const QString& stem, int i)
{
    return stem + QStringLiteral("-%1").arg(i, 5, 10, QChar(u'0'));
}

} // namespace BenchHome

/*
 * Looks for the web asset folder in an ordered list of places and remembers the first that is a
 * folder.
 */
#include "DrovikResources.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace DrovikResources {

QStringList candidates()
{
    const QString name = QStringLiteral("drovik_drovik.bundle");
    QStringList list{QStringLiteral(":/") + name};
    // applicationDirPath() needs the application object; without one, only the resource path is
    // listed.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        list << appDir + QStringLiteral("/../share/vorn/") + name << appDir + QLatin1Char('/') + name
             << appDir + QStringLiteral("/../") + name;
    }
    return list;
}

std::optional<QString> resolve(const QStringList& list)
{
    for (const QString& path : list) {
        if (QFileInfo(path).isDir())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> bundle()
{
    static std::once_flag once;
    static std::optional<QString> result;
    // Concurrent first callers wait for one lookup. An absent result is kept too, so the
    // application object should exist before the first call.
    std::call_once(once, [] { result = resolve(candidates()); });
    return result;
}

} // namespace DrovikResources

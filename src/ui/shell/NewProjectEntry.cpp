/*
 * Decides what a chosen folder becomes in the catalog: an entry that already points at it, or a
 * new one with a free alias. forFolder compares paths as text first, then by their resolved form,
 * and falls back to fresh when neither matches.
 */
#include "NewProjectEntry.h"

#include <core/projects/FolderLanes.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// canonicalFilePath is empty for a path that does not exist, so the cleaned absolute path stands
// in.
QString normalized(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

} // namespace

namespace NewProjectEntry {

Choice forFolder(const QString& folder, const QList<ProjectCatalogEntry>& entries, int waitMs)
{
    // The same path as written needs no look, and is never asked of the lane this runs on.
    for (const ProjectCatalogEntry& entry : entries)
        if (QDir::cleanPath(entry.path) == QDir::cleanPath(folder))
            return {entry, true};
    // Every lookup is started before the first wait, so slow folders overlap and share one
    // deadline.
    QList<QFuture<QString>> resolved;
    resolved.reserve(entries.size());
    for (const ProjectCatalogEntry& entry : entries)
        resolved << FolderLanes::run(entry.path, u"normalized"_s, FolderLanes::Repeat::share,
                                     [path = entry.path] { return normalized(path); });
    const QString chosen = normalized(folder);
    const QDeadlineTimer deadline(waitMs);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        while (!resolved[i].isFinished() && !deadline.hasExpired())
            QThread::msleep(5);
        // After the deadline the loop no longer sleeps, but a lookup that has finished by then
        // still counts.
        const QString other =
            resolved[i].isFinished() ? resolved[i].result() : QDir::cleanPath(entries[i].path);
        if (other == chosen)
            return {entries[i], true};
    }
    return {fresh(folder, entries), false};
}

ProjectCatalogEntry fresh(const QString& folder, const QList<ProjectCatalogEntry>& entries)
{
    const QString path = QDir::cleanPath(folder);
    QString base = QFileInfo(path).fileName();
    // The file-system root has no last component; its path stands in.
    if (base.isEmpty())
        base = path;
    QSet<QString> taken;
    for (const ProjectCatalogEntry& entry : entries)
        taken.insert(entry.alias);
    QString alias = base;
    // With "app" and "app-2" taken, n = 2 gives a taken name and n = 3 yields "app-3".
    for (int n = 2; taken.contains(alias); ++n)
        alias = base + u"-"_s + QString::number(n);
    return ProjectCatalogEntry{alias, path, {}, std::nullopt};
}

} // namespace NewProjectEntry

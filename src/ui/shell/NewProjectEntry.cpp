#include "NewProjectEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QString normalized(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

} // namespace

namespace NewProjectEntry {

bool sameFolder(const QString& a, const QString& b)
{
    return normalized(a) == normalized(b);
}

Choice forFolder(const QString& folder, const QList<ProjectCatalogEntry>& entries)
{
    for (const ProjectCatalogEntry& entry : entries)
        if (sameFolder(entry.path, folder))
            return {entry, true};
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
    for (int n = 2; taken.contains(alias); ++n)
        alias = base + u"-"_s + QString::number(n);
    return ProjectCatalogEntry{alias, path, {}, std::nullopt};
}

} // namespace NewProjectEntry

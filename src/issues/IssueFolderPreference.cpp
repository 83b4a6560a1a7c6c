#include "IssueFolderPreference.h"

#include <QDir>
#include <QFileInfo>

namespace IssueFolderPreference {

QString standardisedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString key(const QString& cwd)
{
    return keyPrefix.toString() + standardisedPath(cwd);
}

std::optional<QString> folder(const QString& cwd, const IssuePrefsStore& store)
{
    const std::optional<QString> value = store.issuePrefString(key(cwd));
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void setFolder(const std::optional<QString>& folder, const QString& cwd, IssuePrefsStore& store)
{
    if (folder && !folder->trimmed().isEmpty())
        store.setIssuePref(standardisedPath(*folder), key(cwd));
    else
        store.setIssuePref(std::nullopt, key(cwd));
}

} // namespace IssueFolderPreference

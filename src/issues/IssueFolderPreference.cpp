/*
 * Turns a project folder into a preference key and reads or writes the issue folder kept under it;
 * both paths go through standardisedPath, so two spellings of one folder share one key.
 */
#include "IssueFolderPreference.h"

#include <QDir>
#include <QFileInfo>

namespace IssueFolderPreference {

QString standardisedPath(const QString& path)
{
    // cleanPath keeps ".." that climb above the root; on disk "/.." is "/".
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // "/../../a" becomes "/../a" and then "/a"; a bare "/.." has no slash after it, so the next
    // test handles it.
    while (clean.startsWith(u"/../"))
        clean.remove(0, 3);
    if (clean == u"/..")
        clean = QStringLiteral("/");
    return clean;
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

void setFolder(const std::optional<QString>& folder, const QString& cwd, IssuePrefsStore& store,
               IssuePrefsStore::Stored stored)
{
    // A folder of only spaces counts as none and takes the removing branch.
    if (folder && !folder->trimmed().isEmpty())
        store.setIssuePref(standardisedPath(*folder), key(cwd), std::move(stored));
    else
        store.setIssuePref(std::nullopt, key(cwd), std::move(stored));
}

} // namespace IssueFolderPreference

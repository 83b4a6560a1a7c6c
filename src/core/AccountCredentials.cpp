#include "AccountCredentials.h"

#include "AccountProfileReader.h"

#include <QFileInfo>

namespace AccountCredentials {

QString credentialFilePath(const std::optional<QString>& configDirPath, const QString& home)
{
    const std::optional<QString> dir = AccountProfileReader::configFolder(configDirPath);
    return dir ? *dir + QStringLiteral("/.credentials.json")
               : home + QStringLiteral("/.claude/.credentials.json");
}

bool hasCredentialFile(const std::optional<QString>& configDirPath, const QString& home)
{
    return QFileInfo::exists(credentialFilePath(configDirPath, home));
}

} // namespace AccountCredentials

#include "AccountCredentials.h"

#include "AccountProfileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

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

namespace {

const QStringList& apiKeyVariables()
{
    static const QStringList names{QStringLiteral("ANTHROPIC_API_KEY"),
                                   QStringLiteral("ANTHROPIC_AUTH_TOKEN")};
    return names;
}

bool settingsNameAnApiKey(const QString& settingsPath)
{
    QFile file(settingsPath);
    // A settings file is small; anything past this is not one the CLI wrote or a person keeps by hand.
    constexpr qint64 kLargestSettings = 4 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSettings)
        return false;
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    if (!settings.value(QStringLiteral("apiKeyHelper")).toString().trimmed().isEmpty())
        return true;
    const QJsonObject env = settings.value(QStringLiteral("env")).toObject();
    for (const QString& name : apiKeyVariables())
        if (!env.value(name).toString().trimmed().isEmpty())
            return true;
    return false;
}

} // namespace

bool environmentHoldsApiKey(const QProcessEnvironment& environment)
{
    for (const QString& name : apiKeyVariables())
        if (!environment.value(name).trimmed().isEmpty())
            return true;
    return false;
}

bool usesApiKey(const std::optional<QString>& configDirPath, const QString& home,
                const QProcessEnvironment& environment)
{
    if (environmentHoldsApiKey(environment))
        return true;
    const std::optional<QString> dir = AccountProfileReader::configFolder(configDirPath);
    return settingsNameAnApiKey(dir ? *dir + QStringLiteral("/settings.json")
                                    : home + QStringLiteral("/.claude/settings.json"));
}

} // namespace AccountCredentials

#include "core/accounts/AIAccount.h"

#include <QJsonValue>
#include <QUuid>

namespace {

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QMap<QString, QString> AIAccount::envOverrides() const
{
    if (!isLive() || !configDirPath || configDirPath->isEmpty())
        return {};
    return {{QStringLiteral("CLAUDE_CONFIG_DIR"), *configDirPath}};
}

QJsonObject AIAccount::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("provider"), providerRaw},
                       {QStringLiteral("label"), label}};
    if (configDirPath)
        object.insert(QStringLiteral("configDirPath"), *configDirPath);
    if (retiredApiKeySecretKey)
        object.insert(QStringLiteral("apiKeySecretKey"), *retiredApiKeySecretKey);
    return object;
}

AIAccount AIAccount::fromJson(const QJsonObject& object, bool* idAssigned)
{
    AIAccount account;
    const std::optional<QString> storedId = optionalString(object, QStringLiteral("id"));
    account.id = storedId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (idAssigned)
        *idAssigned = !storedId.has_value();
    account.providerRaw = optionalString(object, QStringLiteral("provider")).value_or(liveProvider());
    account.label = optionalString(object, QStringLiteral("label")).value_or(QStringLiteral("계정"));
    account.configDirPath = optionalString(object, QStringLiteral("configDirPath"));
    account.retiredApiKeySecretKey = optionalString(object, QStringLiteral("apiKeySecretKey"));
    return account;
}

size_t qHash(const AIAccount& account, size_t seed) noexcept
{
    return qHashMulti(seed, account.id, account.providerRaw, account.label,
                      account.configDirPath.value_or(QString()), account.configDirPath.has_value(),
                      account.retiredApiKeySecretKey.value_or(QString()),
                      account.retiredApiKeySecretKey.has_value());
}

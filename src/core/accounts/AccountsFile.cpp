#include "core/accounts/AccountsFile.h"

#include <QJsonArray>
#include <QJsonObject>

QJsonObject AccountsFile::toJson() const
{
    QJsonArray list;
    for (const AIAccount& account : accounts)
        list.append(account.toJson());
    QJsonObject object{{QStringLiteral("accounts"), list}};
    if (activeAccountId)
        object.insert(QStringLiteral("activeAccountId"), *activeAccountId);
    return object;
}

std::expected<AccountsFile, QString> AccountsFile::fromJson(const QJsonValue& value, bool* idsAssigned)
{
    if (idsAssigned)
        *idsAssigned = false;
    if (!value.isObject())
        return std::unexpected(QStringLiteral("accounts.json is not a JSON object"));
    const QJsonObject object = value.toObject();
    const QJsonValue list = object.value(QStringLiteral("accounts"));
    if (!list.isArray())
        return std::unexpected(QStringLiteral("accounts.json has no \"accounts\" list"));
    AccountsFile file;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject())
            return std::unexpected(QStringLiteral("accounts.json holds an account that is not an object"));
        bool assigned = false;
        file.accounts.append(AIAccount::fromJson(entry.toObject(), &assigned));
        if (assigned && idsAssigned)
            *idsAssigned = true;
    }
    const QJsonValue active = object.value(QStringLiteral("activeAccountId"));
    if (active.isString())
        file.activeAccountId = active.toString();
    else if (!active.isUndefined() && !active.isNull())
        return std::unexpected(QStringLiteral("accounts.json has an \"activeAccountId\" that is not text"));
    return file;
}

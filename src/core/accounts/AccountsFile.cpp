/*
 * Converts between the accounts file and its JSON object. Reading goes on past single bad entries
 * and collects them, then decides at the end: a caller that passed setAside gets the rest, one
 * that did not gets an error describing them. A wrong root or a missing list fails in either case.
 */
#include "core/accounts/AccountsFile.h"

#include "core/storage/JsonValueText.h"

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

std::expected<AccountsFile, QString> AccountsFile::fromJson(const QJsonValue& value, bool* idsAssigned,
                                                            QList<SetAsideEntry>* setAside)
{
    if (idsAssigned)
        *idsAssigned = false;
    if (!value.isObject())
        return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::object));
    const QJsonObject object = value.toObject();
    const QJsonValue list = object.value(QStringLiteral("accounts"));
    if (!list.isArray())
        return std::unexpected(
            JsonValueText::missingOrNotA(QStringLiteral("accounts"), JsonValueText::Kind::list));
    QList<SetAsideEntry> left;
    AccountsFile file;
    file.accounts = SetAsideEntry::decodeEach<AIAccount>(
        list.toArray(), QStringLiteral("accounts"),
        [&](const QJsonValue& entry) -> std::expected<AIAccount, QString> {
            if (!entry.isObject())
                return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::object));
            // One flag per record, and the shared flag is only ever raised here, so a later record
            // that had its id cannot undo what an earlier one reported.
            bool assigned = false;
            AIAccount account = AIAccount::fromJson(entry.toObject(), &assigned);
            if (assigned && idsAssigned)
                *idsAssigned = true;
            return account;
        },
        left);
    const QJsonValue active = object.value(QStringLiteral("activeAccountId"));
    // A missing or null id simply means no active account; another type, such as the number 5, is
    // listed as left out.
    if (active.isString())
        file.activeAccountId = active.toString();
    else if (!active.isUndefined() && !active.isNull())
        left.append(
            {QStringLiteral("activeAccountId"), 0, JsonValueText::valueNotA(JsonValueText::Kind::text)});
    if (!left.isEmpty() && !setAside)
        return std::unexpected(SetAsideEntry::describe(left));
    // Reached only on success, so a failed call leaves the caller's list untouched.
    if (setAside)
        *setAside = left;
    return file;
}

#pragma once
// The form of accounts.json: every account in file order and the active account's id.

#include "core/accounts/AIAccount.h"

#include <QJsonValue>
#include <QList>
#include <expected>
#include <optional>

struct AccountsFile {
    QList<AIAccount> accounts;
    std::optional<QString> activeAccountId;

    bool operator==(const AccountsFile&) const = default;

    QJsonObject toJson() const;
    // Fails (with a description) unless `value` is an object whose "accounts" is an array of objects.
    // `idsAssigned` is set when some record had no id and was given one.
    static std::expected<AccountsFile, QString> fromJson(const QJsonValue& value,
                                                         bool* idsAssigned = nullptr);
};

#pragma once
// The form of accounts.json: every account in file order and the active account's id.

#include "core/accounts/AIAccount.h"
#include "core/storage/SetAsideEntry.h"

#include <QJsonValue>
#include <QList>
#include <expected>
#include <optional>

struct AccountsFile {
    QList<AIAccount> accounts;
    std::optional<QString> activeAccountId;

    bool operator==(const AccountsFile&) const = default;

    QJsonObject toJson() const;
    // Fails (with a description in Korean) unless `value` is an object with an "accounts" array. With
    // `setAside`, an element that is not an object and an "activeAccountId" that is not text are left out
    // and listed there; without it they fail the whole. `idsAssigned` is set when some record had no id
    // and was given one.
    static std::expected<AccountsFile, QString> fromJson(const QJsonValue& value, bool* idsAssigned = nullptr,
                                                         QList<SetAsideEntry>* setAside = nullptr);
};

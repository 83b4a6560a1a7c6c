#pragma once
// Owner of accounts.json: the accounts in file order and the active one. Every change is written in full
// and takes effect in memory only once it is on disk.

#include "core/accounts/AIAccount.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/SetAsideEntry.h"
#include "core/storage/StoreLoadError.h"
#include "core/storage/UnreadableFileGuard.h"

#include <QList>
#include <QString>
#include <expected>
#include <optional>

class AccountStore {
public:
    explicit AccountStore(QString storeURL);

    // A missing file is an empty start. A file that cannot be read or decoded leaves the store as it
    // was; an element that is not an account, or an active id that is not text, is left out
    // (setAsideEntries) while the rest loads. Either way load fails with a description in Korean and the
    // file is kept aside before the first write over it. Records that had no id get one, written back.
    std::expected<void, StoreLoadError> load();
    // What the last load left out, in file order.
    const QList<SetAsideEntry>& setAsideEntries() const { return m_setAside; }

    const QList<AIAccount>& accounts() const { return m_accounts; }
    const std::optional<QString>& activeAccountId() const { return m_activeAccountId; }
    std::optional<AIAccount> activeAccount() const;
    const QString& storeURL() const { return m_storeURL; }

    // The live accounts, and the retired ones, each in file order.
    QList<AIAccount> snapshot() const;
    QList<AIAccount> retiredSnapshot() const;

    std::expected<void, JsonStateFile::WriteError> upsert(const AIAccount& account);
    std::expected<void, JsonStateFile::WriteError> remove(const QString& id);
    std::expected<void, JsonStateFile::WriteError> setActive(const std::optional<QString>& id);

    // True while an unreadable accounts.json sits on disk and has not been copied aside yet.
    bool holdsUnreadableFile() const { return m_guard.holdsUnreadableFile(); }
    // Where the unreadable accounts.json was kept before it was replaced.
    std::optional<QString> preservedCopyPath() const { return m_guard.preservedCopyPath(); }

private:
    bool isLiveId(const QString& id) const;
    std::expected<void, JsonStateFile::WriteError> persist(const QList<AIAccount>& accounts,
                                                           const std::optional<QString>& activeId);

    QString m_storeURL;
    QList<AIAccount> m_accounts;
    std::optional<QString> m_activeAccountId;
    QList<SetAsideEntry> m_setAside;
    UnreadableFileGuard m_guard;
};

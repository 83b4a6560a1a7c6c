#pragma once
// Owner of accounts.json: the accounts in file order and the active one. Every change shows at once and is
// written in full off the main thread; a write that failed puts back what the file holds.

#include "core/accounts/AIAccount.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/SetAsideEntry.h"
#include "core/storage/StateFileWriter.h"
#include "core/storage/StoreLoadError.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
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

    // Told, on the main thread, what became of a change: nothing once the file holds it, else why not. A
    // write that failed puts back what the file holds and tells `onReverted` before `saved`.
    using Saved = StateFileWriter::Done;
    void upsert(const AIAccount& account, Saved saved = {});
    void remove(const QString& id, Saved saved = {});
    void setActive(const std::optional<QString>& id, Saved saved = {});
    std::function<void()> onReverted;
    // Whether every change asked has been told what became of it.
    bool settled() const { return m_writer->settled(); }

    // True while an unreadable accounts.json sits on disk and has not been copied aside yet.
    bool holdsUnreadableFile() const { return m_writer->holdsUnreadableFile(); }
    // Where the unreadable accounts.json was kept before it was replaced.
    std::optional<QString> preservedCopyPath() const { return m_writer->preservedCopyPath(); }

private:
    bool isLiveId(const QString& id) const;
    void persist(const QList<AIAccount>& accounts, const std::optional<QString>& activeId, Saved saved);

    QString m_storeURL;
    QList<AIAccount> m_accounts;
    std::optional<QString> m_activeAccountId;
    // What the file holds, as far as is known.
    QList<AIAccount> m_storedAccounts;
    std::optional<QString> m_storedActiveId;
    QList<SetAsideEntry> m_setAside;
    std::unique_ptr<StateFileWriter> m_writer;
};

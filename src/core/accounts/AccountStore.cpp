/*
 * Keeps the account list and active id twice: as shown to callers, and as last known to be in the
 * file. A load that decodes sets both. upsert, remove and setActive each build the next state and
 * pass it to persist, which shows it at once and queues a write of the whole file. When the
 * outcome arrives, persist either moves the stored pair forward or puts the shown pair back to it.
 */
#include "core/accounts/AccountStore.h"

#include "core/accounts/AccountsFile.h"

#include <QFileInfo>
#include <algorithm>

AccountStore::AccountStore(QString storeURL)
    : m_storeURL(std::move(storeURL)),
      m_writer(std::make_unique<StateFileWriter>(m_storeURL, JsonStateFile::Privacy::Shared))
{}

std::expected<void, StoreLoadError> AccountStore::load()
{
    // What an earlier owner of the file asked to be written is what is read.
    StateFileWriter::waitForPath(m_storeURL);
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL))
        return {};
    const auto read = JsonStateFile::readExplained(m_storeURL);
    if (!read) {
        m_writer->markUnreadable();
        return std::unexpected(StoreLoadError{read.error().reason});
    }
    bool idsAssigned = false;
    QList<SetAsideEntry> setAside;
    // An array at the root is passed on as it is, so that fromJson refuses it with its own
    // description of what was expected.
    const QJsonValue root = read->isObject() ? QJsonValue(read->object()) : QJsonValue(read->array());
    auto decoded = AccountsFile::fromJson(root, &idsAssigned, &setAside);
    if (!decoded) {
        m_writer->markUnreadable();
        return std::unexpected(StoreLoadError{decoded.error()});
    }
    // Entries left out exist only in the old file, and the next write would drop them, so a partly
    // decoded file is marked like an unreadable one.
    if (setAside.isEmpty())
        m_writer->clearUnreadable();
    else
        m_writer->markUnreadable();
    m_setAside = setAside;
    m_accounts = decoded->accounts;
    m_activeAccountId = std::nullopt;
    // Needs m_accounts already replaced, since isLiveId searches it. An id that is unknown or
    // belongs to a retired account leaves no active account.
    if (decoded->activeAccountId && isLiveId(*decoded->activeAccountId))
        m_activeAccountId = decoded->activeAccountId;
    m_storedAccounts = m_accounts;
    m_storedActiveId = m_activeAccountId;
    // An id made up at load must stay the same on the next load, or nothing could ever refer to it. What
    // was left out is kept in a copy of the file before this write.
    if (idsAssigned)
        persist(m_accounts, m_activeAccountId, {});
    // The accounts that did decode are in place by now, so an error from load does not mean that
    // the store is empty or unchanged.
    if (!setAside.isEmpty())
        return std::unexpected(StoreLoadError{SetAsideEntry::describe(setAside)});
    return {};
}

std::optional<AIAccount> AccountStore::activeAccount() const
{
    if (!m_activeAccountId)
        return std::nullopt;
    // Checks isLive again because upsert can replace the active account with a retired record and
    // leave the active id as it was.
    for (const AIAccount& account : m_accounts)
        if (account.id == *m_activeAccountId && account.isLive())
            return account;
    return std::nullopt;
}

QList<AIAccount> AccountStore::snapshot() const
{
    QList<AIAccount> live;
    for (const AIAccount& account : m_accounts)
        if (account.isLive())
            live.append(account);
    return live;
}

QList<AIAccount> AccountStore::retiredSnapshot() const
{
    QList<AIAccount> retired;
    for (const AIAccount& account : m_accounts)
        if (!account.isLive())
            retired.append(account);
    return retired;
}

void AccountStore::upsert(const AIAccount& account, Saved saved)
{
    QList<AIAccount> next = m_accounts;
    auto existing =
        std::find_if(next.begin(), next.end(), [&](const AIAccount& a) { return a.id == account.id; });
    // Replacing in place keeps the account's position in the file order; a new id goes to the end.
    if (existing != next.end())
        *existing = account;
    else
        next.append(account);
    persist(next, m_activeAccountId, std::move(saved));
}

void AccountStore::remove(const QString& id, Saved saved)
{
    QList<AIAccount> next = m_accounts;
    next.removeIf([&](const AIAccount& a) { return a.id == id; });
    // Removing the active account clears the active id in the same write, so the file is not left
    // naming an account it no longer lists.
    persist(next, m_activeAccountId == id ? std::nullopt : m_activeAccountId, std::move(saved));
}

void AccountStore::setActive(const std::optional<QString>& id, Saved saved)
{
    persist(m_accounts, (id && isLiveId(*id)) ? id : std::nullopt, std::move(saved));
}

bool AccountStore::isLiveId(const QString& id) const
{
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                       [&](const AIAccount& a) { return a.id == id && a.isLive(); });
}

void AccountStore::persist(const QList<AIAccount>& accounts, const std::optional<QString>& activeId,
                           Saved saved)
{
    m_accounts = accounts;
    m_activeAccountId = activeId;
    m_writer->writeJson(
        AccountsFile{accounts, activeId}.toJson(),
        [this, accounts, activeId, saved = std::move(saved)](const StateFileWriter::Outcome& outcome) {
            // An empty outcome means success. The lambda holds its own copies because m_accounts
            // may already show a later change when this write is done.
            if (!outcome) {
                m_storedAccounts = accounts;
                m_storedActiveId = activeId;
            } else if (m_accounts != m_storedAccounts || m_activeAccountId != m_storedActiveId) {
                // No later change is on its way: what shows is what the file holds.
                m_accounts = m_storedAccounts;
                m_activeAccountId = m_storedActiveId;
                if (onReverted)
                    onReverted();
            }
            if (saved)
                saved(outcome);
        });
}

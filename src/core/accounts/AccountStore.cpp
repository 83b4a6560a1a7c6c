#include "core/accounts/AccountStore.h"

#include "core/accounts/AccountsFile.h"

#include <QFileInfo>
#include <algorithm>

AccountStore::AccountStore(QString storeURL) : m_storeURL(std::move(storeURL)), m_guard(m_storeURL) {}

std::expected<void, StoreLoadError> AccountStore::load()
{
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL))
        return {};
    const auto read = JsonStateFile::readExplained(m_storeURL);
    if (!read) {
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{read.error().reason});
    }
    bool idsAssigned = false;
    QList<SetAsideEntry> setAside;
    const QJsonValue root = read->isObject() ? QJsonValue(read->object()) : QJsonValue(read->array());
    auto decoded = AccountsFile::fromJson(root, &idsAssigned, &setAside);
    if (!decoded) {
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{decoded.error()});
    }
    if (setAside.isEmpty())
        m_guard.clear();
    else
        m_guard.markUnreadable();
    m_setAside = setAside;
    m_accounts = decoded->accounts;
    m_activeAccountId = std::nullopt;
    if (decoded->activeAccountId && isLiveId(*decoded->activeAccountId))
        m_activeAccountId = decoded->activeAccountId;
    // An id made up at load must stay the same on the next load, or nothing could ever refer to it. What
    // was left out is kept in a copy of the file before this write.
    if (idsAssigned)
        (void)persist(m_accounts, m_activeAccountId);
    if (!setAside.isEmpty())
        return std::unexpected(StoreLoadError{SetAsideEntry::describe(setAside)});
    return {};
}

std::optional<AIAccount> AccountStore::activeAccount() const
{
    if (!m_activeAccountId)
        return std::nullopt;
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

std::expected<void, JsonStateFile::WriteError> AccountStore::upsert(const AIAccount& account)
{
    QList<AIAccount> next = m_accounts;
    auto existing =
        std::find_if(next.begin(), next.end(), [&](const AIAccount& a) { return a.id == account.id; });
    if (existing != next.end())
        *existing = account;
    else
        next.append(account);
    return persist(next, m_activeAccountId);
}

std::expected<void, JsonStateFile::WriteError> AccountStore::remove(const QString& id)
{
    QList<AIAccount> next = m_accounts;
    next.removeIf([&](const AIAccount& a) { return a.id == id; });
    return persist(next, m_activeAccountId == id ? std::nullopt : m_activeAccountId);
}

std::expected<void, JsonStateFile::WriteError> AccountStore::setActive(const std::optional<QString>& id)
{
    return persist(m_accounts, (id && isLiveId(*id)) ? id : std::nullopt);
}

bool AccountStore::isLiveId(const QString& id) const
{
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                       [&](const AIAccount& a) { return a.id == id && a.isLive(); });
}

std::expected<void, JsonStateFile::WriteError> AccountStore::persist(const QList<AIAccount>& accounts,
                                                                     const std::optional<QString>& activeId)
{
    if (auto kept = m_guard.beforeWrite(); !kept)
        return kept;
    if (auto written = JsonStateFile::write(m_storeURL, AccountsFile{accounts, activeId}.toJson()); !written)
        return written;
    // Only what reached the disk is the store's state: a failed save leaves it as it was.
    m_accounts = accounts;
    m_activeAccountId = activeId;
    return {};
}

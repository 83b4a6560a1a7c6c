#include "core/AccountStore.h"

#include "core/AccountsFile.h"

#include <QFileInfo>
#include <algorithm>

AccountStore::AccountStore(QString storeURL) : m_storeURL(std::move(storeURL)), m_guard(m_storeURL) {}

std::expected<void, StoreLoadError> AccountStore::load()
{
    if (!QFileInfo::exists(m_storeURL))
        return {};
    const auto read = JsonStateFile::read(m_storeURL);
    if (!read) {
        m_guard.markUnreadable();
        const bool unreadable = read.error() == JsonStateFile::ReadError::Unreadable;
        return std::unexpected(StoreLoadError{unreadable
                                                  ? QStringLiteral("accounts.json cannot be read")
                                                  : QStringLiteral("accounts.json is not valid JSON")});
    }
    bool idsAssigned = false;
    const QJsonValue root = read->isObject() ? QJsonValue(read->object()) : QJsonValue(read->array());
    auto decoded = AccountsFile::fromJson(root, &idsAssigned);
    if (!decoded) {
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{decoded.error()});
    }
    m_guard.clear();
    m_accounts = decoded->accounts;
    m_activeAccountId = std::nullopt;
    if (decoded->activeAccountId && isLiveId(*decoded->activeAccountId))
        m_activeAccountId = decoded->activeAccountId;
    // An id made up at load must stay the same on the next load, or nothing could ever refer to it.
    if (idsAssigned)
        (void)persist();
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
    auto existing = std::find_if(m_accounts.begin(), m_accounts.end(),
                                 [&](const AIAccount& a) { return a.id == account.id; });
    if (existing != m_accounts.end())
        *existing = account;
    else
        m_accounts.append(account);
    return persist();
}

std::expected<void, JsonStateFile::WriteError> AccountStore::remove(const QString& id)
{
    m_accounts.removeIf([&](const AIAccount& a) { return a.id == id; });
    if (m_activeAccountId == id)
        m_activeAccountId = std::nullopt;
    return persist();
}

std::expected<void, JsonStateFile::WriteError> AccountStore::setActive(const std::optional<QString>& id)
{
    m_activeAccountId = (id && isLiveId(*id)) ? id : std::nullopt;
    return persist();
}

bool AccountStore::isLiveId(const QString& id) const
{
    return std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                       [&](const AIAccount& a) { return a.id == id && a.isLive(); });
}

std::expected<void, JsonStateFile::WriteError> AccountStore::persist()
{
    if (auto kept = m_guard.beforeWrite(); !kept)
        return kept;
    return JsonStateFile::write(m_storeURL, AccountsFile{m_accounts, m_activeAccountId}.toJson());
}

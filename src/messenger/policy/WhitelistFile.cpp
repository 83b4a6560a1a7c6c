#include "messenger/policy/WhitelistFile.h"

#include <QFileInfo>

WhitelistFile::WhitelistFile(QString path) : m_path(std::move(path)), m_guard(m_path) {}

Whitelist WhitelistFile::load()
{
    m_loadError.reset();
    m_setAside.clear();
    if (!QFileInfo::exists(m_path)) {
        m_guard.clear();
        return Whitelist::empty();
    }
    const auto document = JsonStateFile::readExplained(m_path);
    if (!document) {
        m_loadError = document.error().reason;
        m_guard.markUnreadable();
        return Whitelist::empty();
    }
    // QJsonDocument holds an object or an array; fromJson refuses the array.
    const QJsonValue value =
        document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array());
    QList<SetAsideEntry> setAside;
    auto whitelist = Whitelist::fromJson(value, &setAside);
    if (!whitelist) {
        m_loadError = whitelist.error();
        m_guard.markUnreadable();
        return Whitelist::empty();
    }
    if (setAside.isEmpty()) {
        m_guard.clear();
    } else {
        // The ids that could be read still allow their senders; the others allow nobody.
        m_setAside = setAside;
        m_loadError = SetAsideEntry::describe(setAside);
        m_guard.markUnreadable();
    }
    return *whitelist;
}

std::expected<void, JsonStateFile::WriteError> WhitelistFile::save(const Whitelist& whitelist)
{
    if (auto kept = m_guard.beforeWrite(); !kept)
        return kept;
    return whitelist.save(m_path);
}

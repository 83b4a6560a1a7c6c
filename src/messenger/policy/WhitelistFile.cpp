#include "messenger/policy/WhitelistFile.h"

#include <QFileInfo>

WhitelistFile::WhitelistFile(QString path) : m_path(std::move(path)), m_guard(m_path) {}

Whitelist WhitelistFile::load()
{
    if (!QFileInfo::exists(m_path))
        return Whitelist::empty();
    const auto document = JsonStateFile::read(m_path);
    if (document) {
        // QJsonDocument holds an object or an array; fromJson refuses the array.
        const QJsonValue value =
            document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array());
        if (auto whitelist = Whitelist::fromJson(value)) {
            m_guard.clear();
            return *whitelist;
        }
    }
    m_guard.markUnreadable();
    return Whitelist::empty();
}

std::expected<void, JsonStateFile::WriteError> WhitelistFile::save(const Whitelist& whitelist)
{
    if (auto kept = m_guard.beforeWrite(); !kept)
        return kept;
    return whitelist.save(m_path);
}

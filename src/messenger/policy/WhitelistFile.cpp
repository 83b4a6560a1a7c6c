#include "messenger/policy/WhitelistFile.h"

#include <QFileInfo>

WhitelistFile::WhitelistFile(QString path) : m_path(std::move(path)), m_guard(m_path) {}

Whitelist WhitelistFile::load()
{
    m_loadError.reset();
    if (!QFileInfo::exists(m_path)) {
        m_guard.clear();
        return Whitelist::empty();
    }
    const auto document = JsonStateFile::read(m_path);
    if (!document) {
        m_loadError = document.error() == JsonStateFile::ReadError::Malformed
                          ? QStringLiteral("whitelist.json is not valid JSON")
                          : QStringLiteral("whitelist.json cannot be read");
    } else {
        // QJsonDocument holds an object or an array; fromJson refuses the array.
        const QJsonValue value =
            document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array());
        auto whitelist = Whitelist::fromJson(value);
        if (whitelist) {
            m_guard.clear();
            return *whitelist;
        }
        m_loadError = QStringLiteral("whitelist.json: ") + whitelist.error();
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

#include "PreferencesIssuePrefsStore.h"

#include "IssueFolderPreference.h"

#include <core/prefs/Preferences.h>

QString PreferencesIssuePrefsStore::storedKey(const QString& key)
{
    const QString prefix = IssueFolderPreference::keyPrefix.toString();
    if (key.startsWith(prefix))
        return Preferences::pathKey(prefix, key.mid(prefix.size()));
    return key;
}

std::optional<QString> PreferencesIssuePrefsStore::issuePrefString(const QString& key) const
{
    const QVariant value = m_preferences.value(storedKey(key));
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> PreferencesIssuePrefsStore::setIssuePref(const std::optional<QString>& value,
                                                                const QString& key)
{
    const Preferences::SaveResult saved =
        value ? m_preferences.setString(storedKey(key), *value) : m_preferences.remove(storedKey(key));
    if (saved)
        return std::nullopt;
    return saved.error().message;
}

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

void PreferencesIssuePrefsStore::setIssuePref(const std::optional<QString>& value, const QString& key,
                                              Stored stored)
{
    auto saved = [stored = std::move(stored)](const StateFileWriter::Outcome& failure) {
        if (stored)
            stored(failure ? std::optional(failure->message) : std::nullopt);
    };
    if (value)
        m_preferences.setString(storedKey(key), *value, std::move(saved));
    else
        m_preferences.remove(storedKey(key), std::move(saved));
}

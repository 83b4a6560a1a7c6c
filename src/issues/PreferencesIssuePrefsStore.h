#pragma once
// The application's preferences as the issue tracker's store. A key that ends in a project path is
// stored percent-encoded, so that QSettings does not read the path's "/" as groups.

#include "IssuePrefsStore.h"

class Preferences;

class PreferencesIssuePrefsStore : public IssuePrefsStore {
public:
    explicit PreferencesIssuePrefsStore(Preferences& preferences) : m_preferences(preferences) {}

    std::optional<QString> issuePrefString(const QString& key) const override;
    void setIssuePref(const std::optional<QString>& value, const QString& key, Stored stored = {}) override;

    // The key as written to the preferences file.
    static QString storedKey(const QString& key);

private:
    Preferences& m_preferences;
};

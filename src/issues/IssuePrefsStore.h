#pragma once
// A store of optional strings by key, behind which the issue tracker keeps its per-project choices; the
// application's preferences are one, a test can put another in their place.

#include <QString>
#include <optional>

class IssuePrefsStore {
public:
    virtual ~IssuePrefsStore() = default;
    virtual std::optional<QString> issuePrefString(const QString& key) const = 0;
    // A value stores it; nullopt removes the key. Gives why the change could not be stored, nothing when
    // it was.
    virtual std::optional<QString> setIssuePref(const std::optional<QString>& value, const QString& key) = 0;
};

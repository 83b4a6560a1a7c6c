#pragma once
// A store of optional strings by key, behind which the issue tracker keeps its per-project choices; the
// application's preferences are one, a test can put another in their place.

#include <QString>
#include <functional>
#include <optional>

class IssuePrefsStore {
public:
    virtual ~IssuePrefsStore() = default;
    virtual std::optional<QString> issuePrefString(const QString& key) const = 0;
    // Told later why the change could not be stored, nothing once it was.
    using Stored = std::function<void(const std::optional<QString>& error)>;
    // A value stores it; nullopt removes the key. What is read shows the change at once; a change that
    // could not be stored is taken back before `stored` is told.
    virtual void setIssuePref(const std::optional<QString>& value, const QString& key,
                              Stored stored = {}) = 0;
};

#pragma once
// The last known rate-limit status of every account, kept in one small private file ("rate-limits.json")
// so the status area has figures right after start-up and after a switch of account. The whole file is
// read on every call (loadAll once at start, so a switch reads none); a save replaces only its own account's
// entry.

#include "RateLimitStatus.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

struct RateLimitCache {
    QString storeURL;

    bool operator==(const RateLimitCache&) const = default;

    // The entry of the CLI's default configuration (no account, or an account with an empty id).
    static QString defaultKey() { return QStringLiteral("__default__"); }
    // The key of an account's entry: its id, or defaultKey() for none or an empty one.
    static QString keyOf(const std::optional<QString>& accountId);
    // Whether load() gives a status saved as this one (it has windows, or says more than "allowed").
    static bool worthShowing(const RateLimitStatus& status);

    // Absent when there is no usable entry: unreadable or undecodable file, an implausible observation
    // time, or nothing worth showing (status "allowed" with no windows).
    std::optional<RateLimitStatus> load(const std::optional<QString>& accountId) const;
    // Every usable entry, by keyOf().
    QHash<QString, RateLimitStatus> loadAll() const;
    // The file's text with the account's entry replaced, made from the file as it is now; none when the
    // status is nothing worth keeping.
    // The same with several accounts' entries replaced, in the order given; none when none is worth keeping.
    std::optional<QByteArray>
    withEntries(const QList<std::pair<std::optional<QString>, RateLimitStatus>>& entries) const;
    std::optional<QByteArray> withEntry(const RateLimitStatus& status,
                                        const std::optional<QString>& accountId) const;
    // Writes compact JSON atomically with permissions 0600, on the calling thread; false when nothing was
    // written.
    bool save(const RateLimitStatus& status, const std::optional<QString>& accountId) const;
};

#pragma once
// The token counts a result record reports, summed over its models.

#include <QList>
#include <optional>

struct SessionTokenUsage {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheCreation = 0;

    bool operator==(const SessionTokenUsage&) const = default;

    // The sums over `models`; absent for no models or when nothing was counted.
    static std::optional<SessionTokenUsage> make(const QList<SessionTokenUsage>& models);
};

#pragma once
// Which rate-limit windows the sidebar strip draws: the lead window (five hours when present) always, the
// others only when folded out, the last row beside the buttons.

#include <agent/limits/RateLimitStatus.h>

#include <QDateTime>
#include <QList>
#include <optional>

struct RateLimitRows {
    std::optional<RateLimitStatus::Window> lead;
    QList<RateLimitStatus::Window> leading;
    RateLimitStatus::Window trailing;
    bool hasMoreToShow = false;
    QDateTime now;

    // None when the status has no window to show at `now`.
    static std::optional<RateLimitRows> make(const RateLimitStatus& status, const QDateTime& now,
                                             bool expanded);
};

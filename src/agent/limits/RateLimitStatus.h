#pragma once
// The account's rate-limit picture at one moment: overall and overage state, and the limit windows with
// their use and reset times, kept in window order.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct RateLimitStatus {
    struct Window {
        QString keyRaw;
        // Share used, as a fraction (1.0 is 100 %).
        double utilization = 0;
        std::optional<QDateTime> resetsAt;
        std::optional<QString> labelOverride;
        std::optional<QString> severityRaw;

        bool operator==(const Window&) const = default;

        QString longLabel() const;
        // utilization × 100, rounded half away from zero, then "%".
        QString percentText() const;
        // The reset time has come, so the figure predates it.
        bool hasReset(const QDateTime& now) const { return resetsAt && *resetsAt <= now; }
    };

    QString statusRaw = QStringLiteral("allowed");
    std::optional<QString> overageStatusRaw;
    std::optional<QString> overageDisabledReason;
    std::optional<bool> isUsingOverage;
    QList<Window> windows;
    QDateTime observedAt;

    bool operator==(const RateLimitStatus&) const = default;

    // "five_hour", then "seven_day", then the rest by key in code-point order; stable.
    static QList<Window> sorted(const QList<Window>& windows);
    // All windows while any of them is still current; none once every one has reset.
    QList<Window> displayWindows(const QDateTime& now) const;
};

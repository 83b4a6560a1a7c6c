#pragma once
// The Korean texts of the rate-limit views: reset countdowns, the age of an observation, the tooltip and
// the reset lines. Pure: the current time and the time zone are arguments.

#include "RateLimitStatus.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace RateLimitFormat {

std::optional<QString> reset(const std::optional<QDateTime>& resetsAt, const QDateTime& now,
                             const QTimeZone& timeZone);
QString since(const QDateTime& observedAt, const QDateTime& now, const QTimeZone& timeZone);
QString tooltip(const RateLimitStatus& status, const QDateTime& now, const QTimeZone& timeZone);
QStringList resetLines(const RateLimitStatus& status, const QDateTime& now, const QTimeZone& timeZone);

} // namespace RateLimitFormat

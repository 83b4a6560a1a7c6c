/*
 * Maps kinds to their texts and back through one table indexed by the enum's value.
 */
#include "AuditKind.h"

#include <array>

namespace {

// Must keep the order of AuditKind, as the position is the value: index 1 is messageBlocked in
// both.
constexpr std::array kRawValues = {
    "messageReceived", "messageBlocked",      "messageInjected", "sessionRegistered",
    "sessionLaunched", "sessionLaunchFailed", "systemError",     "info",
};

} // namespace

QString auditKindRawValue(AuditKind kind)
{
    return QString::fromLatin1(kRawValues.at(static_cast<size_t>(kind)));
}

std::optional<AuditKind> auditKindFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return static_cast<AuditKind>(i);
    }
    return std::nullopt;
}

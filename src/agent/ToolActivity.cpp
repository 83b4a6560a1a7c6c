/*
 * Maps tool outcomes to text and back, with the spellings held in one switch.
 */
#include "ToolActivity.h"

QString ToolActivity::outcomeRawValue(Outcome outcome)
{
    switch (outcome) {
    case Outcome::running:
        return QStringLiteral("running");
    case Outcome::ok:
        return QStringLiteral("ok");
    case Outcome::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<ToolActivity::Outcome> ToolActivity::outcomeFromRawValue(const QString& raw)
{
    // An outcome missing from this list would read back as none, even with a case above.
    for (const Outcome outcome : {Outcome::running, Outcome::ok, Outcome::failed}) {
        if (outcomeRawValue(outcome) == raw)
            return outcome;
    }
    return std::nullopt;
}

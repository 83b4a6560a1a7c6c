#pragma once
// The texts, symbols and colours of one schedule in the list: its rule, its next run, its badges and the
// one status line that applies. Pure; the delegate draws what these return.

#include "ui/schedules/ScheduleRowState.h"

#include <ui/kit/ViewStyle.h>

#include <QDateTime>
#include <QList>
#include <QString>

namespace ScheduleRow {

struct Badge {
    QString text;
    ViewStyle::TintRole tint = ViewStyle::TintRole::secondary;
    bool operator==(const Badge&) const = default;
};

struct StatusLine {
    QString symbol; // empty: a plain text
    ViewStyle::TintRole tint = ViewStyle::TintRole::secondary;
    QString text;
    QString help;
    bool operator==(const StatusLine&) const = default;
};

QString ruleText(const ScheduleEntry& entry);
QString nextText(const ScheduleEntry& entry, const QDateTime& now);
// A run was started and left no outcome after it (the application ended during it).
bool looksInterrupted(const ScheduleEntry& entry, const QDateTime& now);
QString outcomeText(const ScheduleEntry& entry, const ScheduleRunOutcome& outcome);

QString outcomeSymbol(const ScheduleRunOutcome& outcome);
ViewStyle::TintRole outcomeTint(const ScheduleRunOutcome& outcome);

QString title(const ScheduleEntry& entry);
QList<Badge> badges(const ScheduleRowState& row);
// The first of the warnings, the last outcome, or that it never ran, as at `now`.
StatusLine statusLine(const ScheduleRowState& row, const QDateTime& now);
QString switchHelp(bool enabled);
// The warning of an after-run entry whose source entry no longer exists.
QString sourceMissingText();

// Links into the agent vendor's web application, where Remote Control sessions are published.
inline constexpr auto remoteSessionLinkPrefix = "https://claude.ai/";

} // namespace ScheduleRow

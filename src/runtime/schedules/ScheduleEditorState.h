#pragma once
// The schedule editor's state apart from any widget: loaded from one entry, edited field by field,
// validated, and turned back into the entry to store.

#include "runtime/schedules/ScheduleEntry.h"

#include <QString>
#include <QStringList>
#include <optional>

class ScheduleEditorState {
public:
    enum class RuleKind { daily, weekdays, weekly, everyHours, afterRun };
    enum class Meridiem { am, pm };

    // In the picker's order.
    static const QList<RuleKind>& ruleKinds();
    static QString rawValue(RuleKind kind);
    static std::optional<RuleKind> ruleKindFromRawValue(const QString& raw);

    explicit ScheduleEditorState(ScheduleEntry entry = {});

    // Working copy; the form edits its name, alias, prompt, flags and profile choices directly.
    ScheduleEntry entry;
    RuleKind kind = RuleKind::daily;
    Meridiem meridiem = Meridiem::am;
    int hour12 = 9;
    int minute = 0;
    int weekday = 2;
    int everyHours = 3;
    QString eventSourceID;
    bool eventIncludesFailure = false;
    int eventMaxRunsPerDay = 8;
    QString allowedToolsText;
    QStringList globalAllowRules;
    QString budgetText;
    QString fallbackText;
    std::optional<QString> timeZoneID;

    // Fills the state from `entry`; `home` is the folder whose CLI settings hold the global allow rules.
    void loadRule(const QString& home);
    ScheduleEntry applied() const;
    // From a 24-hour time.
    void setClock(int hour, int minute);

    bool canSave() const;
    bool advancedIsForcedOpen() const;
    bool remoteFullConflict() const;

    // The zone picker's first choice, no fixed zone: "시스템 시간대 (지금: Asia/Seoul)", or "시스템 시간대"
    // for a zone that has no name (one read from a copied zone file).
    static QString systemZoneChoiceText();
    // The system zone first, then a few common ones, then every other known zone in ascending order.
    static const QStringList& timeZoneChoices();
    static QStringList timeZoneChoices(const QString& systemZoneID, const QStringList& knownZoneIDs);

    static QStringList parseToolRules(const QString& text);
    // Entries that would reach the command line as a flag or break the argument.
    static QStringList invalidToolRules(const QString& text);
    static QStringList invalidFallbackModels(const QString& text) { return invalidToolRules(text); }
    static std::optional<QString> budgetIssue(const QString& text);
    // The typed budget as a number: "$" removed and spaces trimmed; none when it reads as no number.
    static std::optional<double> parseBudget(const QString& text);
};

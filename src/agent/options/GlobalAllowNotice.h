#pragma once
// The Korean explanation under a scheduled run's allowed tools: what the CLI's global allow rules open
// and which shell and network tools the application cuts off for this unattended run.

#include <QString>
#include <QStringList>

struct GlobalAllowNotice {
    int totalRules = 0;
    QStringList opensUnsupervisedTools;
    QStringList deniedThisRun;
    // The global settings file as the user knows it: "~/.claude/settings.json", or the account's own.
    QString settingsPath = defaultSettingsPath();

    bool operator==(const GlobalAllowNotice&) const = default;

    static QString defaultSettingsPath() { return QStringLiteral("~/.claude/settings.json"); }

    // From the global rules and the run's own allowed rules.
    static GlobalAllowNotice make(const QStringList& globalRules, const QStringList& runAllowed,
                                  const QString& settingsPath = defaultSettingsPath());

    QString text() const;
};

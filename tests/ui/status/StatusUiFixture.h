#pragma once
// A controller over real files in a temporary home for the status, usage and settings views: the scripted
// stand-in `claude` answers the usage report, preferences live in a private file, and a stand-in terminal
// records what an account login would have run.

#include <agent/limits/RateLimitStatus.h>
#include <core/accounts/AIAccount.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <runtime/Runtime.h>

#include "support/FakeClaude.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

class StatusUiFixture {
public:
    // The usage report of a logged-in subscription: 12 % of the five-hour window, one attribution group.
    static const QStringList usageReport;

    StatusUiFixture();
    ~StatusUiFixture();

    QString statePath(const QString& name) const;
    // Builds the controller (after the test laid out its files); `cliInstalled` false hides the stand-in.
    Runtime& make(bool cliInstalled = true);
    // Writes a status into rate-limits.json for an account (none: the default folder).
    void cacheStatus(const RateLimitStatus& status, const std::optional<QString>& accountId) const;
    // Makes a folder look logged in, with a profile naming a plan.
    void writeProfile(const QString& folder, const QString& name, const QString& tier) const;
    QStringList auditLines() const;

    // What the stand-in terminal was started with: its arguments and CLAUDE_CONFIG_DIR, one run per line.
    QStringList terminalArguments() const;
    QString terminalConfigDir() const;

    // Saves `widget` as <name>.png into $VORN_GALLERY_DIR when that is set.
    static void gallery(QWidget* widget, const QString& name);
    // Waits until the controller's usage fetch has ended.
    bool fetchEnds() const;
    // Waits until the active account's profile has been read.
    bool profileLoads() const;

    TempHome home;
    FakeClaude fake;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
};

RateLimitStatus statusWith(const QList<std::pair<QString, double>>& windows, const QDateTime& observedAt,
                           qint64 resetInSeconds = 3600);

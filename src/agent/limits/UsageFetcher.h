#pragma once
// The CLI's `/usage` report: a short separate run whose text gives the account's limit windows
// (five-hour, weekly, weekly per model scope) with their reset times, and the usage attribution.

#include "RateLimitStatus.h"
#include "UsageAttribution.h"
#include "agent/cli/CliReportRun.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <expected>
#include <optional>

namespace UsageFetcher {

enum class Failure {
    notInstalled,
    launch,
    timedOut, // ended by the watchdog without output
    failed,   // ended at once with a non-zero status and no output
    noSubscriptionUsage,
    folderRefused, // the private folder the report runs in could not be made or was not safe to use
};

struct Report {
    RateLimitStatus status;
    std::optional<UsageAttribution> attribution;
    bool operator==(const Report&) const = default;
};

QStringList arguments();
const QMap<QString, int>& months();

// The reset time of a text such as "Oct 9 at 3:30pm (Asia/Seoul)", in the zone it names (else
// `timeZone`), in the year of `now`, or the next year when that lies more than a day in the past.
std::optional<QDateTime> resetDate(const std::optional<QString>& text, const QDateTime& now,
                                   const QTimeZone& timeZone);

// The limit windows of the report: "Current session", "Current week (all models)" and weekly windows of
// a named scope, each with its share used and reset time; nothing when no limit line is readable.
std::optional<RateLimitStatus> parse(const QString& report, const QDateTime& now, const QTimeZone& timeZone);

// The usage fetch for the account whose CLI folder is `configDir`: the report run with the application's
// environment and CLAUDE_CONFIG_DIR laid over it, then its windows and attribution. The executable is found
// once per run off the main thread. Call on the main thread; the future completes there.
QFuture<std::expected<Report, Failure>> fetch(const std::optional<QString>& configDir, const QDateTime& now,
                                              const QTimeZone& timeZone);
// The same with a given executable (absent: not installed).
QFuture<std::expected<Report, Failure>> fetchUsing(const std::optional<QString>& executable,
                                                   const std::optional<QString>& configDir,
                                                   const QDateTime& now, const QTimeZone& timeZone);

// Why the report's folder was refused, in Korean, naming it; none when it can be used.
std::optional<QString> reportFolderProblem();

// Runs the report with `env` as the child's whole environment, in a private folder below the user's cache
// folder (`folderRefused` when it cannot be made private), with the executable found once per run (off
// the main thread).
QFuture<std::expected<QString, Failure>> run(const QMap<QString, QString>& env);
// The same with a given executable (absent: not installed).
QFuture<std::expected<QString, Failure>> run(const std::optional<QString>& executable,
                                             const QMap<QString, QString>& env);

} // namespace UsageFetcher

#pragma once
// The CLI's `/context` report of a session's start-up context: a short separate run in the project
// folder with the session's environment and model, its JSON answer read into a ContextBaseline.

#include "ContextBaseline.h"
#include "agent/cli/CliReportRun.h"
#include "agent/options/ClaudeModel.h"

#include <QDateTime>
#include <QFuture>
#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace ContextFetcher {

enum class Failure {
    notInstalled,
    launch,
    timedOut, // ended by the watchdog without output
    failed,   // ended with a non-zero status and no output before the watchdog
    unreadable,
};

// The text a session shows for a failure.
QString failureText(Failure failure);

QStringList arguments(ClaudeModel model);

// Runs the report with the executable found once per run (looked up off the main thread); `env` is
// the child's whole environment. Call on the main thread; the future completes there.
QFuture<std::expected<QString, Failure>> run(const QString& cwd, const QStringList& args,
                                             const QMap<QString, QString>& env);
// The same with a given executable (absent: not installed).
QFuture<std::expected<QString, Failure>> run(const std::optional<QString>& executable, const QString& cwd,
                                             const QStringList& args, const QMap<QString, QString>& env);

// Nothing for output that is not a JSON object, marks an error, has no text "result", or whose report
// has no usable token line.
std::optional<ContextBaseline> parse(const QString& json, const QDateTime& now);

} // namespace ContextFetcher

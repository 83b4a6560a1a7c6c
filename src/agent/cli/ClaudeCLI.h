#pragma once
// The `claude` executable, looked up once per run (known install paths, then the user's login shell),
// the agent's display name and the CLI's setup documentation.

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace ClaudeCLI {

QString displayName();
std::optional<QUrl> docsURL();

// The absolute path of the executable, or none. The first read looks it up; every later read returns the
// same value. Blocks until that single lookup ends (bounded by the shell time-out), so the main thread
// should use executableURLAsync().
std::optional<QString> executableURL();
// The same single lookup, started on a worker thread when nobody started it yet. Every call gets a future
// of its own, so each caller may attach its continuation.
QFuture<std::optional<QString>> executableURLAsync();

// The lookup itself, for tests: the first candidate that is an executable file, else what `shell -lc`
// answers to "command -v claude" within `timeoutMs` (standard input closed, standard error discarded).
QStringList candidatePaths(const QString& home);
std::optional<QString> resolve(const QStringList& candidates, const QString& shell, int timeoutMs);

} // namespace ClaudeCLI

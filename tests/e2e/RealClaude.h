#pragma once
// The pinned `claude` CLI for the end-to-end tests: installed (or found in its cache folder) by
// install-cli.sh, and the environment that keeps a run of it on this machine.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <expected>

namespace RealClaude {

struct Unavailable {
    // True when the registry could not be reached (the tests skip); false for any other failure.
    bool registryUnreachable = false;
    QString message;
    bool operator==(const Unavailable&) const = default;
};

// Runs install-cli.sh once per test program and remembers its answer.
const std::expected<QString, Unavailable>& executable();

// Built from scratch: only PATH, LANG, SHELL and TERM come from this process; `home` becomes HOME with
// its ".claude" folder as CLAUDE_CONFIG_DIR; the model backend and both proxies point at `backendPort` on
// 127.0.0.1, so nothing can leave the machine.
QProcessEnvironment environment(const QString& home, quint16 backendPort);

// The argument vector the application starts a session child with (default mode, interactive).
QStringList sessionArguments(const QStringList& extra = {});

// Ids of processes that run with `folder` (or a folder below it) as working directory.
QList<qint64> processesWorkingIn(const QString& folder);

} // namespace RealClaude

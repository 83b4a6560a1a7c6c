#pragma once
// The pinned `claude` CLI for the end-to-end tests: installed (or found in its cache folder) by
// install-cli.sh, and the environment that keeps a run of it on this machine.

#include <QJsonObject>
#include <QMap>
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

// The variables that point the CLI at the stand-in backend on 127.0.0.1:`backendPort`, both proxies at
// the same port (so nothing can leave the machine) and keep it from any other traffic.
QMap<QString, QString> backendVariables(quint16 backendPort);

// What a child may keep of this process's environment: PATH, LANG, SHELL and TERM.
QMap<QString, QString> keptVariables();

// The CLI keeps task output files and a socket below TMPDIR; this one lives in `home` so a test leaves
// nothing behind in /tmp. Made when missing.
QString temporaryFolder(const QString& home);

// Built from scratch: the kept variables, `home` as HOME with its ".claude" folder as CLAUDE_CONFIG_DIR,
// TMPDIR below it, and the backend variables.
QProcessEnvironment environment(const QString& home, quint16 backendPort);

// The argument vector the application starts a session child with (default mode, interactive).
QStringList sessionArguments(const QStringList& extra = {});

// Ids of processes that run with `folder` (or a folder below it) as working directory.
QList<qint64> processesWorkingIn(const QString& folder);

// The AskUserQuestion input of the question scenarios: one question, "Which colour?", Red or Blue.
QJsonObject colourQuestion();

} // namespace RealClaude

// Skips the test when the pinned CLI cannot be installed because the registry is out of reach, and
// fails it for any other reason; otherwise binds `var` to the executable's path.
#define REQUIRE_REAL_CLAUDE(var)                                                                             \
    const auto& var##Found = RealClaude::executable();                                                       \
    if (!var##Found) {                                                                                       \
        if (var##Found.error().registryUnreachable)                                                          \
            GTEST_SKIP() << "the real claude CLI is not installed and cannot be: "                           \
                         << var##Found.error().message.toStdString();                                        \
        FAIL() << var##Found.error().message.toStdString();                                                  \
    }                                                                                                        \
    const QString& var = *var##Found

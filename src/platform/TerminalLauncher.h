#pragma once
// Runs a command in a new terminal window: the user's terminal emulator started with an argument vector
// and extra environment, never through a shell string, so nothing in the command can be read as shell text.

#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace TerminalLauncher {
// The first terminal found: $TERMINAL, x-terminal-emulator, then common emulators.
std::optional<QString> findTerminal();
// The emulator's arguments that run `command` (program first) in its window.
QStringList arguments(const QString& terminal, const QStringList& command);
// Starts the terminal detached with the process environment and `environment` laid over it; the error
// text when no terminal is found or it cannot be started.
std::expected<void, QString> launch(const QStringList& command, const QMap<QString, QString>& environment);
} // namespace TerminalLauncher

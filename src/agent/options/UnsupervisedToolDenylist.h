#pragma once
// The shell and network tools that runs nobody watches may not use unless their own allowed rules
// re-open them, and which of them the CLI's global allow rules already open.

#include <QString>
#include <QStringList>
#include <optional>

namespace UnsupervisedToolDenylist {

// "Bash", "WebFetch", "WebSearch", in this order.
const QStringList& tools();

// The deny rule that covers every MCP server's tools; runs nobody watches always carry it.
QString mcpToolsRule();
// Where a run's CLI finds what later sessions load: the project (the child's working folder) as stored
// and with its links resolved, the account's CLI configuration folder and its configuration file
// (.claude.json). The CLI works in the resolved folder and reads instructions from the folders above it.
struct RunPlaces {
    QString projectDir;
    QString configDir;
    QString configFile;
    // Empty when not resolved, or the same as `projectDir`.
    QString realProjectDir{};
};

// Deny rules for writes to what later sessions load: in the project the settings, hooks, MCP servers and
// instructions of any folder and the git folder; in every folder above it, up to "/", the instructions a
// session in the window reads from there; in the account's folder its settings, instructions, rules,
// agents, commands, skills and hooks; and the account's configuration file, which names user-scope MCP
// servers. Runs nobody watches carry them in every permission mode. The CLI applies Edit rules to every
// tool that writes files. A project reached through a link is covered at both its paths and above both.
QStringList loadedFileWriteRules(const RunPlaces& places);
// Whether those rules cover a write to `path` (absolute, or relative to the project folder).
bool protectsWrite(const QString& path, const RunPlaces& places);
// Whether a shell command names a file those rules cover: a command the deny rules stopped that does was
// stopped for writing it (a redirection, cp, tee), not for want of an allowed rule.
bool namesProtectedFile(const QString& command, const RunPlaces& places);
// A rule of `tool` for the absolute `path`, the CLI's pattern characters escaped.
QString absolutePathRule(const QString& tool, const QString& path);

// The tool name of a permission rule: the text before "(" with spaces and tabs trimmed; none when empty.
std::optional<QString> toolName(const QString& rule);
// The tools this run cuts off: those no rule names, in tools() order.
QStringList denied(const QStringList& sessionAllowed);
// The tools the global rules open, in tools() order.
QStringList openedByGlobalAllow(const QStringList& globalRules);

} // namespace UnsupervisedToolDenylist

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
// Deny rules for writes to what later sessions of the project load (its settings and hooks, its MCP
// servers, its instructions), relative to the project folder; runs nobody watches carry them in every
// permission mode. The CLI applies Edit rules to every tool that writes files.
const QStringList& projectConfigWriteRules();

// The tool name of a permission rule: the text before "(" with spaces and tabs trimmed; none when empty.
std::optional<QString> toolName(const QString& rule);
// The tools this run cuts off: those no rule names, in tools() order.
QStringList denied(const QStringList& sessionAllowed);
// The tools the global rules open, in tools() order.
QStringList openedByGlobalAllow(const QStringList& globalRules);

} // namespace UnsupervisedToolDenylist

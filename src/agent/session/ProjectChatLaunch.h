#pragma once
// The pure pieces of starting a session's `claude` child: the options it starts with and the command line
// they give, environment, MCP configuration, spending limit, read rules for attachments, the prompt with
// its attachment list, the tab title and the texts of a child that cannot start. Callers write
// `ProjectChatLaunch::budgetArgument(...)`.

#include "agent/options/AgentEffort.h"
#include "agent/options/AgentPermissionMode.h"
#include "agent/options/ClaudeModel.h"

#include <core/prefs/AnswerLanguage.h>
#include <core/projects/ProjectFolder.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace ProjectChatLaunch {

// What a session starts its children with: its own choices and what its owner set up for unattended runs.
// Every field has a default, so a caller names only what it sets.
struct Options {
    QString cwd{};
    ClaudeModel model = ClaudeModel::opus;
    AgentEffort effort = AgentEffort::medium;
    AgentPermissionMode permissionMode = AgentPermissionMode::acceptEdits;
    // The conversation the child continues; none for a new one.
    std::optional<QString> resumeSessionId{};
    bool isUnattendedSchedule = false;
    // Started by a message from a messenger: no child of the session loads the project's settings or MCP
    // servers, also when the user types in it in the window.
    bool startedFromMessenger = false;
    // The account's CLI configuration folder and file, which a run nobody watches may not write into.
    QString configDir{};
    QString configFile{};
    // `cwd` with its links resolved; empty when not known.
    QString realCwd{};
    QStringList extraAllowedTools{};
    std::optional<double> unattendedMaxBudgetUSD{};
    QStringList unattendedFallbackModels{};
    // mcpConfigArgs() of the project as read on its lane; none: read now.
    std::optional<QStringList> mcpArgs{};
};

// One send: from a messenger or not, with someone to answer prompts or not, and what it carries.
struct Send {
    bool remote = false;
    bool interactive = true;
    QStringList attachments{};
    AnswerLanguage language = AnswerLanguage::automatic;
};

// The mode a child runs in: a remote send never gets a dangerous one.
AgentPermissionMode effectiveMode(AgentPermissionMode chosen, bool remote);
// The command line of the child that takes `send`.
QStringList arguments(const Options& options, const Send& send);

// `base` with every key of `overrides` set to the override's value.
QMap<QString, QString> buildEnvironment(const QMap<QString, QString>& base,
                                        const QMap<QString, QString>& overrides);
// The application's own environment with `overrides` laid over it, for a `claude` child.
QMap<QString, QString> childEnvironment(const QMap<QString, QString>& overrides);
// The setting sources and MCP configuration of every child of a session: the user's settings only and no
// MCP server when nobody watches it; else every settings file and the project's ".mcp.json".
QStringList settingSourceArgs(bool unwatched, const QString& projectPath);
// The same with the project's MCP arguments already read.
QStringList settingSourceArgs(bool unwatched, const QStringList& mcpArgs);
// "--mcp-config" and the project's ".mcp.json" when it holds an object of servers; else nothing.
QStringList mcpConfigArgs(const QString& projectPath);
// "%.6f" without trailing zeros; none below a millionth, for a non-finite value, or when it reads "0".
std::optional<QString> budgetArgument(double usd);
// One "Read(/path)" rule per path with the CLI's pattern characters escaped.
QStringList attachmentReadRules(const QStringList& paths);
QString composePrompt(const QString& body, const QStringList& attachments);
// What of a prompt composePrompt made names the conversation: the user's own words without the attachment
// block, or, when the prompt held only attachments, the first file's name. Any other text is returned as is.
QString titleSource(const QString& prompt);
// The first non-empty line, trimmed, at most 40 user-perceived characters and "…"; "새 세션" when blank.
QString titleFrom(const QString& text);
QString notInstalledMessage();
// Why the CLI found at `path` could not be started (the system's words in `reason`), with the path tried and
// what to install: the file may have gone since it was found, or may not be a program.
QString startFailedMessage(const QString& path, const QString& reason);
// Why no child can start in the project's folder, naming it.
QString folderProblemMessage(const QString& cwd, const ProjectFolder::Problem& problem);
// The answer of a turn whose agent could not enter the folder it had been looked at in just before.
QString folderNotEnteredMessage(const QString& cwd);
// Fallback model names that can be passed on: no option-like, comma, line-break or blank entries.
QStringList cleanedFallbackModels(const QStringList& models);

} // namespace ProjectChatLaunch

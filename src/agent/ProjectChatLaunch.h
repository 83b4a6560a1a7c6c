#pragma once
// The pure pieces of starting a session's `claude` child: environment, MCP configuration, spending limit,
// read rules for attachments, the prompt with its attachment list, the tab title and the not-installed
// text. ProjectChat inherits them, so callers write `ProjectChat::budgetArgument(...)`.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class ProjectChatLaunch {
public:
    // `base` with every key of `overrides` set to the override's value.
    static QMap<QString, QString> buildEnvironment(const QMap<QString, QString>& base,
                                                   const QMap<QString, QString>& overrides);
    // The application's own environment with `overrides` laid over it, for a `claude` child.
    static QMap<QString, QString> childEnvironment(const QMap<QString, QString>& overrides);
    // "--mcp-config" and the project's ".mcp.json" when it holds an object of servers; else nothing.
    static QStringList mcpConfigArgs(const QString& projectPath);
    // "%.6f" without trailing zeros; none below a millionth, for a non-finite value, or when it reads "0".
    static std::optional<QString> budgetArgument(double usd);
    // One "Read(/path)" rule per path with the CLI's pattern characters escaped.
    static QStringList attachmentReadRules(const QStringList& paths);
    static QString composePrompt(const QString& body, const QStringList& attachments);
    // The first non-empty line, trimmed, at most 40 user-perceived characters and "…"; "새 세션" when blank.
    static QString titleFrom(const QString& text);
    static QString notInstalledMessage();
    // Fallback model names that can be passed on: no option-like, comma, line-break or blank entries.
    static QStringList cleanedFallbackModels(const QStringList& models);

protected:
    ~ProjectChatLaunch() = default;
};

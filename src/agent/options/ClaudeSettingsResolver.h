#pragma once
// Reads the CLI's settings files (user, project, project-local) and merges them key by key, the most
// specific layer winning. Only reads; a missing, unreadable, oversized or malformed file, or anything
// that is not a regular file, contributes nothing.
//
// The user layer follows the CLI: with CLAUDE_CONFIG_DIR set (an account's own folder) the CLI reads
// <folder>/settings.json, otherwise ~/.claude/settings.json. Callers pass the session's account folder.

#include "ClaudeProjectSettings.h"
#include "RawClaudeSettings.h"

#include <core/accounts/AIAccount.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ClaudeSettingsResolver {

// Never fails: anything but a JSON object of the expected shape gives all values absent.
RawClaudeSettings parse(const QByteArray& bytes);

// The CLI configuration folder of `account` (its CLAUDE_CONFIG_DIR), when it has one.
std::optional<QString> configDirOf(const std::optional<AIAccount>& account);

// <configDir>/settings.json when `configDir` is given and not empty, else <home>/.claude/settings.json.
QString userSettingsPath(const QString& home, const std::optional<QString>& configDir = std::nullopt);
// The same path as the user reads it: the home folder written as "~".
QString userSettingsDisplayPath(const QString& home, const std::optional<QString>& configDir = std::nullopt);

ClaudeProjectSettings resolve(const QString& projectPath, const QString& home, bool includeLocal,
                              const std::optional<QString>& configDir = std::nullopt);

// The user layer's "permissions"."allow" list, in file order; empty when there is none.
QStringList globalAllowRules(const QString& home, const std::optional<QString>& configDir = std::nullopt);

} // namespace ClaudeSettingsResolver

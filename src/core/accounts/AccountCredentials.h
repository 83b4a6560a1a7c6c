#pragma once
// Whether the CLI counts an account as signed in without a login of its own: a credentials file (its
// contents are never read), or an API key it is given. No secret is read or kept here.

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace AccountCredentials {

bool hasCredentialFile(const std::optional<QString>& configDirPath, const QString& home);
// The folder's .credentials.json, or ~/.claude/.credentials.json for the default account.
QString credentialFilePath(const std::optional<QString>& configDirPath, const QString& home);
// The CLI signs in with an API key rather than a subscription login: ANTHROPIC_API_KEY or
// ANTHROPIC_AUTH_TOKEN in the environment it is started with, or an "apiKeyHelper" (or one of those keys
// in "env") in the account's settings.json (~/.claude/settings.json for the default account).
bool usesApiKey(const std::optional<QString>& configDirPath, const QString& home,
                const QProcessEnvironment& environment);

// The environment's part of usesApiKey: no file is read.
bool environmentHoldsApiKey(const QProcessEnvironment& environment);

} // namespace AccountCredentials

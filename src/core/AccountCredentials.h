#pragma once
// Whether the CLI keeps a credentials file for an account; its contents are never read.

#include <QString>
#include <optional>

namespace AccountCredentials {

bool hasCredentialFile(const std::optional<QString>& configDirPath, const QString& home);
// The folder's .credentials.json, or ~/.claude/.credentials.json for the default account.
QString credentialFilePath(const std::optional<QString>& configDirPath, const QString& home);

} // namespace AccountCredentials

#pragma once
// Reads who is logged in from the CLI's configuration file (.claude.json) of an account's folder, or
// of the home folder for the default account. Never fails loudly: bad input gives absent or false.

#include "AccountProfile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace AccountProfileReader {

std::optional<AccountProfile> parse(const QByteArray& claudeJson);
// True when the account's .claude.json parses and holds an "oauthAccount" object.
bool hasOAuthAccount(const std::optional<QString>& configDirPath, const QString& home);
// The same of a .claude.json already read.
bool holdsOAuthAccount(const QByteArray& claudeJson);
// The account's configuration folder with spaces and tabs trimmed; absent when missing or blank (the
// default account).
std::optional<QString> configFolder(const std::optional<QString>& configDirPath);
// The account's .claude.json: in its folder, or in the home folder when the folder is absent or blank.
QString configFilePath(const std::optional<QString>& configDirPath, const QString& home);

} // namespace AccountProfileReader

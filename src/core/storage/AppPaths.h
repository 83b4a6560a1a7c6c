#pragma once
// The application's own folders: state files, per-account CLI folders, candidate secrets files.
// Stateless: every call re-creates the folder it names.

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace AppPaths {

// $XDG_DATA_HOME/vorn (default ~/.local/share/vorn); carries the earlier "drovik" folder over once.
QString appSupportDir();
QString accountsDir();
// The account's CLI configuration folder, created 0700. Absent for an id that cannot name a folder
// inside the accounts folder (empty, ".", "..", or holding "/").
std::optional<QString> accountConfigDir(const QString& id);
// Secrets files in lookup order: $VORN_SECRETS_FILE (when set and not empty), ./secrets.env,
// appSupportDir()/secrets.env.
QStringList candidateSecretURLs();

// The user-domain data folder ($XDG_DATA_HOME or ~/.local/share).
QString dataHome();
// The user's cache folder for vorn ($XDG_CACHE_HOME/vorn or ~/.cache/vorn), not created.
QString cacheDir();
// A folder of the user's own below cacheDir(), made when missing and kept at mode 0700; when it cannot be
// made or is not a folder this user owns (another user's, or a link), why not, in Korean, naming it.
std::expected<QString, QString> privateCacheDir(const QString& name);
// The user's config folder ($XDG_CONFIG_HOME or ~/.config).
QString configHome();

bool isSafeAccountId(const QString& id);

// The CLI configuration folder a session of an account runs with: the account's own folder (spaces and
// tabs around it ignored), else the one the CLI falls back to ($CLAUDE_CONFIG_DIR inherited by the child
// when set, else ~/.claude). Not created.
QString claudeConfigDir(const std::optional<QString>& accountFolder = std::nullopt);
// The CLI's configuration file (.claude.json) of that session: inside the folder when the account has one
// or $CLAUDE_CONFIG_DIR is inherited, else in the home folder.
QString claudeConfigFile(const std::optional<QString>& accountFolder = std::nullopt);

} // namespace AppPaths

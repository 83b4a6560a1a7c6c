#pragma once
// The application's own folders: state files, per-account CLI folders, candidate secrets files.
// prepare() makes them once, at start, before any window; every other call only names a path and makes no
// file call, so a view may ask it on a state folder that stopped answering.

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace AppPaths {

// Once at start, before the window: carries the earlier "drovik" folder over (once for good), makes the state
// folder and its accounts folder, and removes what writes cut short there left behind (removeLeftovers).
void prepare();
// Removes the temporary files vorn's own state-file writes left in `folder` when they were cut short (a
// name "<file>.tmp-XXXXXX", as JsonStateFile makes them); anything else stays. How many it removed.
int removeLeftovers(const QString& folder);
// $XDG_DATA_HOME/vorn (default ~/.local/share/vorn), as prepare() made it.
QString appSupportDir();
// The same folder (the single-instance lock takes it before prepare()).
QString appSupportPath();
QString accountsDir();
// The account's CLI configuration folder, named only. Absent for an id that cannot name a folder inside
// the accounts folder (empty, ".", "..", or holding "/").
std::optional<QString> accountConfigDir(const QString& id);
// Makes that folder 0700 when missing (an existing one keeps its permissions): a file call on vorn's own
// folder, never made where the window waits.
void makeAccountConfigDir(const QString& dir);
// Secrets files in lookup order: $VORN_SECRETS_FILE (when set and not empty), ./secrets.env,
// appSupportDir()/secrets.env. Only names them.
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

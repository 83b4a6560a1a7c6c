#pragma once
// Which folder holds a project's issues, remembered per project folder under
// "drovik.issues.folder." followed by the project's standardised absolute path.

#include "IssuePrefsStore.h"

#include <QString>
#include <optional>

namespace IssueFolderPreference {

inline constexpr QStringView keyPrefix = u"drovik.issues.folder.";

// The path made absolute with "." and ".." resolved and no trailing "/"; symbolic links are kept.
QString standardisedPath(const QString& path);
QString key(const QString& cwd);

// The trimmed stored folder; nullopt when the key is absent or blank.
std::optional<QString> folder(const QString& cwd, const IssuePrefsStore& store);
// A non-blank folder is stored standardised; none or a blank one removes the key. `stored` is told why the
// store could not keep the change, nothing once it did.
void setFolder(const std::optional<QString>& folder, const QString& cwd, IssuePrefsStore& store,
               IssuePrefsStore::Stored stored = {});

} // namespace IssueFolderPreference

#pragma once
// Whether the retired document box still holds anything worth telling the user about.

#include <QString>

namespace DocumentBoxRetirement {
// True when the folder holds a regular file anywhere below it whose own name does not begin with ".";
// hidden folders are entered. A missing folder, or one that cannot be walked, holds nothing.
bool hasAnyFiles(const QString& root);
} // namespace DocumentBoxRetirement

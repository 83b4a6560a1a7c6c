#include "DocumentBoxRetirement.h"

#include <QDirIterator>
#include <QFileInfo>

namespace DocumentBoxRetirement {

bool hasAnyFiles(const QString& root)
{
    const QFileInfo rootInfo(root);
    if (!rootInfo.exists() || !rootInfo.isDir())
        return false;
    // Symbolic links are not followed, so a link can neither loop the walk nor point it outside the folder.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().startsWith(u'.'))
            continue;
        if (info.isFile() && !info.isSymLink())
            return true;
    }
    return false;
}

} // namespace DocumentBoxRetirement

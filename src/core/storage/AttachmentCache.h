#pragma once
// Files a paste can attach to the next prompt: copied files by their paths, a pasted image as a PNG in
// $XDG_CACHE_HOME/vorn/attachments. The folder is pruned once at launch, off the main thread: files
// older than seven days go, then the oldest until at most 256 MiB remain.

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

class QMimeData;

namespace AttachmentCache {

struct CachedFile {
    QString path;
    QDateTime modified;
    qint64 size = 0;
    bool operator==(const CachedFile&) const = default;
};

inline constexpr qint64 maxAgeSeconds = 604'800;     // 7 days
inline constexpr qint64 maxTotalBytes = 268'435'456; // 256 MiB

// The folder, created with missing parents (failure ignored).
QString directory();

// The local paths the clipboard's URLs name, in order. Touches no file.
QStringList localPaths(const QMimeData& clipboard);
// Paths of existing files (not folders) on the clipboard, in order; with no file at all, the pasted
// image saved as PNG. Absent when nothing can be attached. Looks at each file, so it blocks as long as
// their file systems do.
std::optional<QStringList> attachablePaths(const QMimeData& clipboard,
                                           const std::optional<QString>& folder = std::nullopt);
// Writes the clipboard's image as "<slug>-yyyyMMdd-HHmmss-<4 of a UUID>.png", owner-only and never over
// another file; absent when there is no image. Fails with why the file could not be written (in Korean),
// and leaves no part of it behind.
std::expected<std::optional<QString>, QString>
savePastedImage(const QMimeData& clipboard, const std::optional<QString>& folder, const QString& prefix);

// Starts the pruning on the thread pool and returns at once.
QFuture<void> pruneAtLaunch();
// The paths to delete: stale ones in the given order, then the oldest until the rest fit.
QStringList prunePlan(const QList<CachedFile>& files, const QDateTime& now, qint64 maxAge = maxAgeSeconds,
                      qint64 maxTotal = maxTotalBytes);

} // namespace AttachmentCache

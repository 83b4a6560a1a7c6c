/*
 * Turns clipboard contents into file paths a prompt can carry, and keeps the cache folder from
 * growing without end. attachablePaths takes copied files first and turns to savePastedImage only
 * when the clipboard names none; that function gets its bytes from pngData and its name from
 * imageName, and writes through writeAll. Pruning runs apart from this: on a pool thread,
 * listFolder collects the entries, prunePlan decides without touching the disk, and removeEntry
 * deletes. Only the default folder is pruned, not one a caller passes in.
 */
#include "AttachmentCache.h"

#include "AppPaths.h"
#include "SystemErrorText.h"
#include "core/process/Clock.h"
#include "core/process/WorkPool.h"
#include "core/text/FileNameSlug.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace AttachmentCache {

namespace {

constexpr int kNameAttempts = 16;

std::optional<QByteArray> pngData(const QMimeData& clipboard)
{
    const QString png = QStringLiteral("image/png");
    // PNG data is passed on byte for byte, without decoding. Otherwise the clipboard's ready image
    // is used, and failing that the first "image/" format that decodes; either is then encoded as
    // PNG.
    if (clipboard.hasFormat(png))
        return clipboard.data(png);
    QImage image;
    if (clipboard.hasImage())
        image = qvariant_cast<QImage>(clipboard.imageData());
    for (const QString& format : clipboard.formats()) {
        if (!image.isNull())
            break;
        if (format.startsWith(QLatin1String("image/")))
            image.loadFromData(clipboard.data(format));
    }
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QString imageName(const QString& prefix)
{
    // A prefix that leaves an empty slug becomes "attach", so the name does not start with a dash.
    QString slug = FileNameSlug::slug(prefix);
    if (slug.isEmpty())
        slug = QStringLiteral("attach");
    // The C locale keeps the digits ASCII whatever the user's language.
    const QString time = QLocale::c().toString(Clock::now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(4);
    return slug + QLatin1Char('-') + time + QLatin1Char('-') + id + QStringLiteral(".png");
}

// A short write moves `done` forward and the loop sends the rest; an interrupted one is simply
// repeated. On false, errno is left for the caller to read.
bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// `listed` tells an unreadable folder from an empty one, since both give an empty list.
QList<CachedFile> listFolder(const QString& dir, bool* listed)
{
    QList<CachedFile> files;
    QDir folder(dir);
    *listed = folder.exists() && folder.isReadable();
    if (!*listed)
        return files;
    // Hidden entries are never listed, so they are never deleted.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QDateTime modified = info.lastModified();
        // An entry without a readable modification time has no age to judge, so it is left out and
        // stays on disk.
        if (!modified.isValid())
            continue;
        files.append(
            {info.absoluteFilePath(), modified, info.isDir() ? 0 : std::max<qint64>(info.size(), 0)});
    }
    return files;
}

void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    // A link goes as a link: following it would delete what it points at.
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}

void prune()
{
    bool listed = false;
    const QList<CachedFile> files = listFolder(directory(), &listed);
    if (!listed)
        return;
    for (const QString& path : prunePlan(files, Clock::now()))
        removeEntry(path);
}

} // namespace

QString directory()
{
    const QString dir = AppPaths::cacheDir() + QStringLiteral("/attachments");
    QDir().mkpath(dir);
    return dir;
}

QStringList localPaths(const QMimeData& clipboard)
{
    QStringList paths;
    for (const QUrl& url : clipboard.urls()) {
        // Remote URLs are skipped, so a clipboard holding only a web link gives an empty list and
        // attachablePaths goes on to look for an image.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

std::optional<QStringList> attachablePaths(const QMimeData& clipboard, const std::optional<QString>& folder)
{
    const QStringList paths = localPaths(clipboard);
    if (paths.isEmpty()) {
        const auto saved = savePastedImage(clipboard, folder, QStringLiteral("pasted"));
        // A failed save and a clipboard without an image both end as absent; the reason for a
        // failure comes only from savePastedImage itself.
        return saved && *saved ? std::optional(QStringList{**saved}) : std::nullopt;
    }
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir())
            files << path;
    }
    // Reached only when the clipboard named local paths. If they are all folders or gone, the
    // answer is absent and no image is tried.
    return files.isEmpty() ? std::nullopt : std::optional(files);
}

std::expected<std::optional<QString>, QString>
savePastedImage(const QMimeData& clipboard, const std::optional<QString>& folder, const QString& prefix)
{
    const std::optional<QByteArray> png = pngData(clipboard);
    if (!png)
        return std::nullopt;
    const QString dir = folder ? *folder : directory();
    // The result is not checked here: if the folder is missing, the open below fails and its error
    // is returned.
    QDir().mkpath(dir);
    // Created owner-only and exclusively: a name taken in the same second gets a new id, never overwritten.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = dir + QLatin1Char('/') + imageName(prefix);
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(SystemErrorText::describe(errno));
        }
        const bool written = writeAll(fd, *png);
        // errno is taken before close and unlink can change it. The first failure wins: a write
        // error is kept even if close fails too.
        const int writeError = written ? 0 : (errno != 0 ? errno : EIO);
        const bool closed = ::close(fd) == 0;
        const int error = writeError != 0 ? writeError : closed ? 0 : errno;
        if (error != 0) {
            ::unlink(native.constData());
            return std::unexpected(SystemErrorText::describe(error));
        }
        return path;
    }
    return std::unexpected(SystemErrorText::describe(EEXIST));
}

QFuture<void> pruneAtLaunch()
{
    return WorkPool::run([] {
        QThread* thread = QThread::currentThread();
        // Pool threads are reused, so the priority is remembered and put back; otherwise later
        // jobs on this thread would run at the low one.
        const QThread::Priority before = thread->priority();
        thread->setPriority(QThread::LowPriority);
        prune();
        // A pool thread started without a priority of its own reports InheritPriority, which is no
        // priority one can set: it ran at the normal one.
        thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
    });
}

QStringList prunePlan(const QList<CachedFile>& files, const QDateTime& now, qint64 maxAge, qint64 maxTotal)
{
    QStringList plan;
    QList<CachedFile> remaining;
    for (const CachedFile& file : files) {
        // maxAge is in seconds and msecsTo in milliseconds, hence the factor. A file exactly
        // maxAge old stays, as does one dated in the future.
        if (file.modified.msecsTo(now) > maxAge * 1000)
            plan << file.path;
        else
            remaining << file;
    }
    std::stable_sort(remaining.begin(), remaining.end(),
                     [](const CachedFile& a, const CachedFile& b) { return a.modified < b.modified; });
    qint64 total = 0;
    for (const CachedFile& file : remaining)
        total += file.size;
    // Runs from the oldest on. With a limit of 256 and three files of 100, the total of 300 drops
    // to 200 after the first, and the other two stay. A total equal to the limit is kept.
    for (const CachedFile& file : remaining) {
        if (total <= maxTotal)
            break;
        plan << file.path;
        total -= file.size;
    }
    return plan;
}

} // namespace AttachmentCache

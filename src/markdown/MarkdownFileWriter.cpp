#include "MarkdownFileWriter.h"

#include <core/projects/FolderLanes.h>
#include <core/storage/ProcessUmask.h>
#include <core/storage/SystemErrorText.h>
#include <core/text/UTF8Clip.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Said in Korean: the reason reaches the user's screen and the audit log.
QString systemMessage(int error)
{
    return SystemErrorText::describe(error);
}

std::unexpected<MarkdownFileWriter::FileError> failure(int error)
{
    return std::unexpected(MarkdownFileWriter::FileError{systemMessage(error), error});
}

std::optional<QString> linkDestination(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(encoded.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return std::nullopt;
    return QFile::decodeName(buffer.left(n));
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool writeAll(int fd, const QByteArray& bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool readAll(int fd, QByteArray& out, off_t size)
{
    out.resize(qsizetype(size));
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Room for `size` bytes before the first byte changes, so a full disk fails the write while the file still
// holds its old content. Without fallocate the new tail goes first, beyond the old end, and is cut away
// again on failure.
bool reserve(int fd, off_t oldSize, const QByteArray& bytes)
{
    const off_t size = off_t(bytes.size());
    if (size <= oldSize)
        return true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, oldSize, size - oldSize) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (writeAll(fd, bytes.mid(qsizetype(oldSize)), oldSize))
        return true;
    const int error = errno;
    if (::ftruncate(fd, oldSize) != 0) {
    }
    errno = error;
    return false;
}

// A file with other hard links is overwritten in place; it ends with the old content or the new, never a
// mix: space is reserved first, and a write that fails midway puts the old bytes back.
std::expected<void, MarkdownFileWriter::FileError> overwriteInPlace(const QByteArray& path,
                                                                    const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return failure(errno);
    struct stat st {};
    QByteArray old;
    if (::fstat(fd, &st) != 0 || !readAll(fd, old, st.st_size) || !reserve(fd, st.st_size, bytes)) {
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    if (writeAll(fd, bytes, 0) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0) {
        // The new content is on disk; a failing close cannot take that back.
        if (::close(fd) != 0) {
        }
        return {};
    }
    const int error = errno;
    // The old bytes lie in blocks the file already owns, so putting them back needs no new space.
    const bool restored = writeAll(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!restored)
        return std::unexpected(MarkdownFileWriter::FileError{
            systemMessage(error) + QStringLiteral(" (옛 내용도 되돌려 놓지 못했습니다)"), error});
    return failure(error);
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A temporary file beside `target`, flushed to disk with `bytes` and the given permissions; closed.
std::expected<QByteArray, MarkdownFileWriter::FileError>
stage(const QByteArray& target, const QByteArray& bytes, mode_t mode, const struct stat* owner)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    QByteArray name = target.mid(slash + 1);
    // The temporary name must fit where the file's own name fits; cut on a character boundary.
    constexpr qsizetype room = NAME_MAX - qsizetype(sizeof(".") - 1 + sizeof(".tmp-XXXXXX") - 1);
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (quint8(name.at(cut)) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    QByteArray pattern = folder + (folder.endsWith('/') ? "" : "/") + '.' + name + ".tmp-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(pattern.constData());
        return failure(error);
    };
    if (owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid())) {
        // Best effort: only root may give files away. Tested, not cast to void: fortified glibc marks the
        // result as one to use, and GCC does not accept a cast as using it.
        if (::fchown(fd, owner->st_uid, owner->st_gid) != 0) {
        }
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes, 0))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return failure(error);
    }
    return pattern;
}

} // namespace

namespace MarkdownFileWriter {

Target target(const QString& path)
{
    QString current = path;
    int hops = 0;
    while (hops < hopLimit) {
        // Each look is a call into the folder: one that came back says the folder answers, however slowly.
        const std::optional<QString> destination = linkDestination(current);
        FolderLanes::heard();
        if (!destination)
            break;
        if (destination->startsWith(QLatin1Char('/'))) {
            current = *destination;
        } else {
            const QString folder = folderOf(current);
            current = folder.isEmpty()
                          ? *destination
                          : folder + (folder.endsWith(QLatin1Char('/')) ? "" : "/") + *destination;
        }
        ++hops;
    }
    const bool stillALink = linkDestination(current).has_value();
    FolderLanes::heard();
    if (stillALink)
        return Target::unresolved(hops);
    // The folder is resolved as the kernel walks it: a ".." after a linked folder climbs out of the link's
    // destination. Cleaning the text first would name a different file than the one that was read.
    const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
    const QString name = current.mid(slash + 1);
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : current.left(slash);
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(folder).constData(), resolved)) {
        const QString real = QFile::decodeName(resolved);
        return Target::resolved(real.endsWith(QLatin1Char('/')) ? real + name
                                                                : real + QLatin1Char('/') + name);
    }
    // No such folder: the write fails there, as the kernel would resolve it.
    if (current.startsWith(QLatin1Char('/')))
        return Target::resolved(current);
    return Target::resolved(QDir::currentPath() + QLatin1Char('/') + current);
}

int hardLinkCount(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_nlink < 1)
        return 1;
    return int(st.st_nlink);
}

WriteMode modeFor(int linkCount)
{
    return linkCount < 2 ? WriteMode::atomic : WriteMode::inPlace;
}

namespace {

// Writes of one file by this process, one at a time: a write that first looks at what the file holds
// cannot have another write land between the look and its own. Each file has a lock of its own while it is
// written, so a write held by a mount that stopped answering holds up no other file.
class PathLock {
public:
    explicit PathLock(const QString& path) : m_path(path)
    {
        {
            const std::lock_guard guard(tableLock());
            Slot& slot = table()[path];
            if (!slot.mutex)
                slot.mutex = std::make_shared<std::mutex>();
            ++slot.users;
            m_mutex = slot.mutex;
        }
        m_mutex->lock();
    }
    ~PathLock()
    {
        m_mutex->unlock();
        const std::lock_guard guard(tableLock());
        const auto it = table().find(m_path);
        if (it != table().end() && --it->users == 0)
            table().erase(it);
    }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    struct Slot {
        std::shared_ptr<std::mutex> mutex;
        int users = 0;
    };
    static std::mutex& tableLock()
    {
        static std::mutex lock;
        return lock;
    }
    static QHash<QString, Slot>& table()
    {
        static QHash<QString, Slot> locks;
        return locks;
    }
    const QString m_path;
    std::shared_ptr<std::mutex> m_mutex;
};

// Asked just before the file changes; false leaves it as it was.
using Lands = std::function<bool()>;

std::expected<bool, MarkdownFileWriter::FileError> writeUnlocked(const QString& path, const QByteArray& bytes,
                                                                 MarkdownFileWriter::WriteMode mode,
                                                                 const Lands& lands = {});

} // namespace

std::expected<void, FileError> write(const QString& path, const QByteArray& bytes, WriteMode mode)
{
    const PathLock lock(path);
    if (auto written = writeUnlocked(path, bytes, mode); !written)
        return std::unexpected(written.error());
    return {};
}

std::expected<bool, FileError> writeIfWanted(const QString& path, const QByteArray& bytes, WriteMode mode,
                                             const std::function<bool()>& lands)
{
    const PathLock lock(path);
    return writeUnlocked(path, bytes, mode, lands);
}

namespace {

std::expected<bool, MarkdownFileWriter::FileError> writeUnlocked(const QString& path, const QByteArray& bytes,
                                                                 MarkdownFileWriter::WriteMode mode,
                                                                 const Lands& lands)
{
    using MarkdownFileWriter::WriteMode;
    const QByteArray encoded = QFile::encodeName(path);
    if (mode == WriteMode::inPlace) {
        if (lands && !lands())
            return false;
        if (auto written = overwriteInPlace(encoded, bytes); !written)
            return std::unexpected(written.error());
        return true;
    }
    struct stat st {};
    const bool existing = ::stat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode);
    FolderLanes::heard();
    const mode_t permissions = existing ? (st.st_mode & 07777) : (0666 & ~processUmask());
    auto staged = stage(encoded, bytes, permissions, existing ? &st : nullptr);
    FolderLanes::heard();
    if (!staged)
        return std::unexpected(staged.error());
    // Staging may take long on a slow mount: whether the text is still wanted is asked once it is ready.
    if (lands && !lands()) {
        ::unlink(staged->constData());
        return false;
    }
    if (::rename(staged->constData(), encoded.constData()) != 0) {
        const int error = errno;
        ::unlink(staged->constData());
        return failure(error);
    }
    FolderLanes::heard();
    syncFolder(QFile::encodeName(folderOf(path)));
    return true;
}

} // namespace

std::expected<void, FileError> writeNew(const QString& path, const QByteArray& bytes, unsigned permissions)
{
    const QByteArray encoded = QFile::encodeName(path);
    auto staged = stage(encoded, bytes, mode_t(permissions & 07777), nullptr);
    if (!staged)
        return std::unexpected(staged.error());
    if (::renameat2(AT_FDCWD, staged->constData(), AT_FDCWD, encoded.constData(), RENAME_NOREPLACE) != 0) {
        // File systems without the no-replace rename: a hard link never replaces anything either.
        int error = errno;
        const bool linked =
            (error == EINVAL || error == ENOSYS) && ::link(staged->constData(), encoded.constData()) == 0;
        if (!linked && (error == EINVAL || error == ENOSYS))
            error = errno;
        ::unlink(staged->constData());
        if (!linked)
            return failure(error);
    }
    syncFolder(QFile::encodeName(folderOf(path)));
    return {};
}

namespace {

struct Bytes {
    QByteArray bytes;
    qint64 size = 0; // the file's size as it was opened
};

// At most `limit(size)` bytes from the start of the regular file at `path` (all of it without a limit),
// where size is the file's size as it was opened.
std::expected<Bytes, MarkdownFileWriter::FileError> readBytes(const QString& path,
                                                              const std::function<qint64(qint64 size)>& limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(errno);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return failure(error);
    }
    const qint64 size = qint64(st.st_size);
    const qint64 wanted = limit ? std::max<qint64>(limit(size), 0) : std::numeric_limits<qint64>::max();
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(size, wanted)));
    char buffer[65536];
    while (bytes.size() < wanted) {
        const ssize_t n =
            ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), wanted - bytes.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return Bytes{bytes, size};
}

std::expected<QString, MarkdownFileWriter::FileError> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return failure(EILSEQ);
    return text;
}

} // namespace

std::expected<QString, FileError> readUtf8(const QString& path)
{
    auto read = readBytes(path, {});
    if (!read)
        return std::unexpected(read.error());
    return decodeUtf8(read->bytes);
}

QString readFailureText(const FileError& error)
{
    switch (error.code) {
    case EILSEQ:
        return QStringLiteral("UTF-8 텍스트가 아닙니다");
    case ENOENT:
        return QStringLiteral("파일이 없습니다");
    case EACCES:
    case EPERM:
        return QStringLiteral("읽기 권한이 없습니다");
    case EISDIR:
        return QStringLiteral("파일이 아니라 폴더입니다");
    case EINVAL:
        return QStringLiteral("일반 파일이 아닙니다");
    default:
        return QStringLiteral("읽기 오류: ") + error.message;
    }
}

std::expected<Head, FileError> readUtf8Head(const QString& path, qint64 maxBytes, qint64 headBytes)
{
    const qint64 whole = std::max<qint64>(maxBytes, 0);
    const qint64 head = std::clamp<qint64>(headBytes, 0, whole);
    qint64 budget = whole;
    // One byte more than the budget tells a file that fills it exactly from one that goes on.
    auto read = readBytes(path, [&](qint64 size) {
        budget = size > whole ? head : whole;
        return budget + 1;
    });
    if (!read)
        return std::unexpected(read.error());
    QByteArray bytes = std::move(read->bytes);
    const bool cut = bytes.size() > budget;
    if (cut)
        bytes = UTF8Clip::headToLineBoundary(bytes.left(qsizetype(std::min(budget, head))));
    auto text = decodeUtf8(bytes);
    if (!text)
        return std::unexpected(text.error());
    const qint64 total = cut ? std::max(read->size, budget + 1) : qint64(bytes.size());
    return Head{*text, bytes.size(), total};
}

std::expected<bool, FileError> writeIfUnchanged(const QString& path, const QByteArray& expected,
                                                const QByteArray& bytes, WriteMode mode)
{
    const PathLock lock(path);
    auto now = readBytes(path, {});
    if (!now)
        return std::unexpected(now.error());
    if (now->bytes != expected)
        return false;
    if (auto written = writeUnlocked(path, bytes, mode); !written)
        return std::unexpected(written.error());
    return true;
}

} // namespace MarkdownFileWriter

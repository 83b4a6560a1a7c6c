#include "JsonStateFile.h"

#include "ProcessUmask.h"
#include "SystemErrorText.h"
#include "core/process/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A shared file keeps the permissions of the file it replaces; a new one gets what the user's umask
// allows, as any other program's new file would.
mode_t sharedMode(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~processUmask();
}

QString failedStep(const char16_t* step, int error)
{
    return QString::fromUtf16(step) + QStringLiteral(" — ") + SystemErrorText::describe(error);
}

// Writes all of `bytes` to `fd`; gives 0, or the errno of the write that failed.
int writeOrErrno(int fd, const QByteArray& bytes, const JsonStateFile::WriteFunction& write)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const void* data = bytes.constData() + done;
        const size_t size = size_t(bytes.size() - done);
        const ssize_t n = write ? write(fd, data, size) : ::write(fd, data, size);
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace

namespace JsonStateFile {

QByteArray encode(const QJsonValue& value)
{
    QJsonDocument doc;
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else if (value.isObject())
        doc = QJsonDocument(value.toObject());
    else
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + '\n';
    return doc.toJson(QJsonDocument::Indented);
}

std::expected<void, WriteError> serialise(QIODevice& device, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return std::unexpected(WriteError{device.errorString()});
        done += n;
    }
    return {};
}

std::expected<void, WriteError> commit(const QString& path, const QByteArray& bytes, Privacy privacy)
{
    const auto committed = commitIfWanted(path, bytes, privacy, [] { return true; });
    if (!committed)
        return std::unexpected(committed.error());
    return {};
}

std::expected<bool, WriteError> commitIfWanted(const QString& path, const QByteArray& bytes, Privacy privacy,
                                               const std::function<bool()>& stillWanted,
                                               const WriteFunction& write, const std::function<void()>& heard)
{
    // After each call the disk answered: a slow disk is still answering.
    const auto answered = [&heard] {
        if (heard)
            heard();
    };
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(dir);
    answered();
    // mkostemp creates the file 0600, so a private file is never readable by others, not even empty; and
    // closed on exec, so a child started meanwhile on another thread holds nothing of what becomes the file.
    QByteArray pattern = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(WriteError{failedStep(u"임시 파일을 만들지 못했습니다", errno)});
    answered();
    auto fail = [&](const char16_t* step, int error) {
        ::unlink(pattern.constData());
        return std::unexpected(WriteError{failedStep(step, error)});
    };
    if (privacy == Privacy::Shared && ::fchmod(fd, sharedMode(QFile::encodeName(path))) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(u"파일 권한을 맞추지 못했습니다", error);
    }
    // Written through the descriptor itself, so that a failure keeps the system's own code.
    if (const int error = writeOrErrno(fd, bytes, write); error != 0) {
        ::close(fd);
        return fail(u"파일에 쓰지 못했습니다", error);
    }
    answered();
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(u"디스크에 끝까지 쓰지 못했습니다", error);
    }
    answered();
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0)
        return fail(u"디스크에 끝까지 쓰지 못했습니다", errno);
    answered();
    // The text may have been overtaken while it was being written: the newer one replaces the file instead.
    if (!stillWanted()) {
        ::unlink(pattern.constData());
        return false;
    }
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(u"새 내용으로 바꾸지 못했습니다", errno);
    return true;
}

std::expected<void, WriteError> write(const QString& path, const QJsonValue& value, Privacy privacy)
{
    return commit(path, encode(value), privacy);
}

std::expected<QJsonDocument, ReadError> read(const QString& path)
{
    auto read = readExplained(path);
    if (!read)
        return std::unexpected(read.error().kind);
    return *read;
}

std::expected<QByteArray, ReadFailure> readBytes(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::unexpected(ReadFailure{ReadError::Missing, SystemErrorText::describe(error)});
        return std::unexpected(ReadFailure{ReadError::Unreadable, failedStep(u"열 수 없습니다", error)});
    }
    QByteArray bytes;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // A large catalog is read in one piece, not grown and copied chunk by chunk.
    if (error == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    while (error == 0) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    if (error != 0)
        return std::unexpected(ReadFailure{ReadError::Unreadable, failedStep(u"읽을 수 없습니다", error)});
    return bytes;
}

std::expected<QJsonDocument, ReadFailure> readExplained(const QString& path)
{
    const auto bytes = readBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->trimmed().isEmpty())
        return std::unexpected(ReadFailure{ReadError::Malformed, QStringLiteral("파일이 비어 있습니다")});
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const qsizetype line = bytes->left(error.offset).count('\n') + 1;
        return std::unexpected(ReadFailure{ReadError::Malformed,
                                           QStringLiteral("JSON 문법이 맞지 않습니다(%1번째 줄)").arg(line)});
    }
    return doc;
}

QString asidePath(const QString& path)
{
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(i);
    return target;
}

std::optional<QString> preserveCopy(const QString& path)
{
    const QString target = asidePath(path);
    if (!QFile::copy(path, target))
        return std::nullopt;
    return target;
}

} // namespace JsonStateFile

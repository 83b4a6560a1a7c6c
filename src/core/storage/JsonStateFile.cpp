#include "JsonStateFile.h"

#include "ProcessUmask.h"
#include "core/process/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(dir);
    // mkstemp creates the file 0600, so a private file is never readable by others, not even empty.
    QByteArray pattern = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return std::unexpected(WriteError{QString::fromLocal8Bit(std::strerror(errno))});
    auto fail = [&](const QString& message) {
        ::unlink(pattern.constData());
        return std::unexpected(WriteError{message});
    };
    if (privacy == Privacy::Shared && ::fchmod(fd, sharedMode(QFile::encodeName(path))) != 0) {
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    {
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ::close(fd);
            return fail(file.errorString());
        }
        auto written = serialise(file, bytes);
        const bool flushed = written && file.flush();
        const QString flushError = file.errorString();
        file.close();
        if (!written) {
            ::close(fd);
            return fail(written.error().message);
        }
        if (!flushed || ::fsync(fd) != 0) {
            const QString reason = flushed ? QString::fromLocal8Bit(std::strerror(errno)) : flushError;
            ::close(fd);
            return fail(QStringLiteral("cannot flush: ") + reason);
        }
        // Some file systems report a failed write only when the file is closed.
        if (::close(fd) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

std::expected<void, WriteError> write(const QString& path, const QJsonValue& value, Privacy privacy)
{
    return commit(path, encode(value), privacy);
}

std::expected<QJsonDocument, ReadError> read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::unexpected(ReadError::Missing);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ReadError::Unreadable);
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ReadError::Malformed);
    return doc;
}

std::optional<QString> preserveCopy(const QString& path)
{
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(i);
    if (!QFile::copy(path, target))
        return std::nullopt;
    return target;
}

} // namespace JsonStateFile

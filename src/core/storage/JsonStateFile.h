#pragma once
// The one writer of JSON state files: pretty-printed, keys sorted, replaced atomically; a private
// file is 0600 before it replaces the old one, a shared one keeps the old file's permissions (a new
// one follows the umask). Committing writes through the file's descriptor, so that a failure is told by
// the system's own error code, in Korean; serialising to any device is a step of its own.

#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace JsonStateFile {

enum class Privacy { Shared, Private };

enum class ReadError { Missing, Unreadable, Malformed };

// Why a file could not be read, with the reason in Korean (the caller names the file).
struct ReadFailure {
    ReadError kind;
    QString reason;
};

struct WriteError {
    QString message;
    bool operator==(const WriteError&) const = default;
};

// Pretty JSON with keys sorted (QJsonObject keeps keys in order) and a trailing line feed.
QByteArray encode(const QJsonValue& value);
// Writes all of `bytes` to `device`; fails with the device's error text.
std::expected<void, WriteError> serialise(QIODevice& device, const QByteArray& bytes);
// Replaces `path` atomically with `bytes`, creating missing parent folders. A failure names the step and
// the system's reason in Korean.
std::expected<void, WriteError> commit(const QString& path, const QByteArray& bytes,
                                       Privacy privacy = Privacy::Shared);
// The system call that writes the new file's bytes; a test passes one that inspects or fails.
using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;
// The same, asking `stillWanted` just before the new file would take the old one's place: when it says no,
// the new file is dropped and the old left as it is (false). `heard` is called each time the disk has
// answered a call of the write.
std::expected<bool, WriteError> commitIfWanted(const QString& path, const QByteArray& bytes, Privacy privacy,
                                               const std::function<bool()>& stillWanted,
                                               const WriteFunction& write = {},
                                               const std::function<void()>& heard = {});
std::expected<void, WriteError> write(const QString& path, const QJsonValue& value,
                                      Privacy privacy = Privacy::Shared);

std::expected<QJsonDocument, ReadError> read(const QString& path);
// The same, saying why in Korean: the system's reason a file cannot be opened, the line where its JSON
// breaks, or that it is empty.
std::expected<QJsonDocument, ReadFailure> readExplained(const QString& path);
// The whole file as bytes; a missing file is a failure of its own kind.
std::expected<QByteArray, ReadFailure> readBytes(const QString& path);

// A free name beside `path` for a file that failed to load: "<name>.corrupt-<UTC stamp>", with "-2", "-3"
// … added while one of that name exists.
QString asidePath(const QString& path);
// Keeps a copy of a file that failed to load beside it, under asidePath(); returns its path.
std::optional<QString> preserveCopy(const QString& path);

} // namespace JsonStateFile

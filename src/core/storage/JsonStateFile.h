#pragma once
// The one writer of JSON state files: pretty-printed, keys sorted, replaced atomically; a private
// file is 0600 before it replaces the old one, a shared one keeps the old file's permissions (a new
// one follows the umask). Serialising and committing are separate steps so a failing device can be
// tested.

#include <QByteArray>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <expected>

namespace JsonStateFile {

enum class Privacy { Shared, Private };

enum class ReadError { Missing, Unreadable, Malformed };

struct WriteError {
    QString message;
    bool operator==(const WriteError&) const = default;
};

// Pretty JSON with keys sorted (QJsonObject keeps keys in order) and a trailing line feed.
QByteArray encode(const QJsonValue& value);
// Writes all of `bytes` to `device`; fails with the device's error text.
std::expected<void, WriteError> serialise(QIODevice& device, const QByteArray& bytes);
// Replaces `path` atomically with `bytes`, creating missing parent folders.
std::expected<void, WriteError> commit(const QString& path, const QByteArray& bytes,
                                       Privacy privacy = Privacy::Shared);
std::expected<void, WriteError> write(const QString& path, const QJsonValue& value,
                                      Privacy privacy = Privacy::Shared);

std::expected<QJsonDocument, ReadError> read(const QString& path);

// Keeps a copy of a file that failed to load beside it ("<name>.corrupt-<UTC stamp>"); returns its path.
std::optional<QString> preserveCopy(const QString& path);

} // namespace JsonStateFile

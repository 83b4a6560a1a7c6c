#pragma once
// Reads and writes of a user's markdown file: the file at the end of a symbolic-link chain is written, so a
// link is never replaced by a regular file; a chain that does not end within 8 hops is never written; a file
// with several hard links is overwritten in place so the other names keep seeing it. Any thread; the writes
// of one file by this process go one at a time.

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>

namespace MarkdownFileWriter {

inline constexpr int hopLimit = 8;
// A file up to `wholeReadLimit` bytes is read whole; of a larger one only the head within `headReadLimit`.
inline constexpr qint64 wholeReadLimit = 8 * 1024 * 1024;
inline constexpr qint64 headReadLimit = 65536;

struct Target {
    enum class Kind { resolved, unresolved };
    Kind kind = Kind::resolved;
    QString url;  // resolved: the absolute path of the file to write
    int hops = 0; // unresolved: links followed
    bool operator==(const Target&) const = default;

    static Target resolved(const QString& path) { return {Kind::resolved, path, 0}; }
    static Target unresolved(int hops) { return {Kind::unresolved, {}, hops}; }
};

enum class WriteMode { atomic, inPlace };

struct FileError {
    QString message; // the system's description of the failure
    int code = 0;    // errno
    bool operator==(const FileError&) const = default;
};

// Follows the link chain at `path` (relative links from the link's own folder); changes nothing on disk.
Target target(const QString& path);
// The number of hard links of the item at `path` (a final link is not followed); 1 when unknown.
int hardLinkCount(const QString& path);
// Atomic below 2 links, in place otherwise.
WriteMode modeFor(int linkCount);

// Writes `bytes` to the resolved file `path`. Atomic: a temporary file in the same folder, flushed to disk,
// given the old file's permissions, then renamed over the name. In place: the existing file overwritten
// and cut to length, after room for the new length is reserved; a failure midway puts the old bytes back,
// so the file holds the old content or the new. Never creates folders.
std::expected<void, FileError> write(const QString& path, const QByteArray& bytes, WriteMode mode);
// As write, asking `lands` just before the file changes (before the rename, or before an in-place write's
// first byte): false, with the file as it was, when it answers false.
std::expected<bool, FileError> writeIfWanted(const QString& path, const QByteArray& bytes, WriteMode mode,
                                             const std::function<bool()>& lands);
// As write, only while the file still holds `expected`: false, with nothing written, when it holds
// something else. No other write of the file by this process comes between the look and the write.
std::expected<bool, FileError> writeIfUnchanged(const QString& path, const QByteArray& expected,
                                                const QByteArray& bytes, WriteMode mode);
// Writes a new file at `path` atomically with the given permission bits, failing instead of replacing
// anything already there.
std::expected<void, FileError> writeNew(const QString& path, const QByteArray& bytes, unsigned permissions);

// The whole regular file at `path` as UTF-8 text, a byte-order mark kept so a write gives it back; fails
// for anything else (a FIFO is refused rather than waited on) and for bytes that are not UTF-8.
std::expected<QString, FileError> readUtf8(const QString& path);

// The start of a file too large to be held whole: the text up to the last line feed within the byte
// budget (the whole text when it fits), the bytes it takes and the file's size.
struct Head {
    QString text;
    qint64 readBytes = 0;
    qint64 totalBytes = 0;
    bool isCut() const { return readBytes < totalBytes; }
    bool operator==(const Head&) const = default;
};
// As readUtf8 for a file of at most `maxBytes`; of a larger one only the head within `headBytes` is read.
std::expected<Head, FileError> readUtf8Head(const QString& path, qint64 maxBytes, qint64 headBytes);
inline std::expected<Head, FileError> readUtf8Head(const QString& path, qint64 maxBytes)
{
    return readUtf8Head(path, maxBytes, maxBytes);
}
// Why a read failed, in words for the user.
QString readFailureText(const FileError& error);

} // namespace MarkdownFileWriter

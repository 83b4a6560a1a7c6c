#pragma once
// One KEY=VALUE secrets file in the style of a shell environment file: read anew for every key, and
// rewritten in full, atomically and owner-only (0600), by each upsert.

#include "SecretStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <utility>

class EnvFileSecretStore : public SecretStore {
public:
    // The system call that writes the new file's bytes; tests pass one that inspects or fails.
    using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

    explicit EnvFileSecretStore(QString url, WriteFunction write = {});

    QString url() const { return m_url; }

    // The value of the first assignment of `key`; absent when the file is unreadable or lacks the key.
    std::optional<QString> read(const QString& key) const override;
    // Sets `key` to `value` (moving it to the end of the file), or removes it when `value` is absent.
    // Returns whether the file was written. A key or value holding a line break is refused, as is a key
    // whose line would read as another key (blanks around it, "=", "export ", "#"), and a file that
    // exists but cannot be read as UTF-8 text (it would otherwise be replaced by one line).
    bool upsert(const QString& key, const std::optional<QString>& value) const;
    // Several keys in one write, so a change of several keys takes whole or not at all; fails with the
    // reason (the system's description of a failed write).
    using Change = std::pair<QString, std::optional<QString>>;
    std::expected<void, QString> upsertAll(const QList<Change>& changes) const;

    // The key and value of an assignment line, judged as the file format says; absent for any other line.
    static std::optional<std::pair<QString, QString>> assignment(const QString& line);

    // A file cut in the middle of a character, or with junk bytes in it, cannot be read as text at all, so
    // every key in it would be lost and it could never be written again. Its lines that are no text (bytes
    // that are not UTF-8, control characters) are taken out, after the whole file is kept beside it
    // (owner-only); the rest reads as before.
    struct LineRepair {
        QList<int> lines;             // the lines taken out, counted from 1
        std::optional<QString> copy;  // the whole file as it was
        std::optional<QString> error; // why the copy or the mended file could not be written (in Korean)
        bool operator==(const LineRepair&) const = default;
    };
    LineRepair setAsideUnreadableLines() const;

private:
    // 0, or the errno of the failed step.
    int writeAtomically(const QByteArray& content) const;

    QString m_url;
    WriteFunction m_write;
};

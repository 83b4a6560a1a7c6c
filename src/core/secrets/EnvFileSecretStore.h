#pragma once
// One KEY=VALUE secrets file in the style of a shell environment file: read anew for every key, and
// rewritten in full, atomically and owner-only (0600), for each change. A change shows at once through
// read() and is written off the asking thread; one that failed is taken back.

#include "SecretStore.h"

#include "core/storage/JsonStateFile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class StateFileWriter;

class EnvFileSecretStore : public SecretStore {
public:
    // The system call that writes the new file's bytes; tests pass one that inspects or fails.
    using WriteFunction = JsonStateFile::WriteFunction;

    explicit EnvFileSecretStore(QString url, WriteFunction write = {});
    ~EnvFileSecretStore() override;

    QString url() const { return m_url; }

    // The value of the first assignment of `key`; absent when the file is unreadable or lacks the key. A
    // change not yet known to be in the file shows over it.
    std::optional<QString> read(const QString& key) const override;

    // Told, on the asking thread, why a change could not be written (it is then taken back), nothing once
    // the file holds it. A failure is told only when no later change was asked by then.
    using Saved = std::function<void(const std::optional<QString>& error)>;
    // Several keys in one write, so a change of several keys takes whole or not at all: each key is set to
    // its value (moving it to the end of the file), or removed when it has none. A key or value holding a
    // line break is refused at once, as is a key whose line would read as another key (blanks around it,
    // "=", "export ", "#"); a file that exists but cannot be read as UTF-8 text (it would otherwise be
    // replaced by one line) fails the write.
    using Change = std::pair<QString, std::optional<QString>>;
    std::expected<void, QString> upsertAll(const QList<Change>& changes, Saved saved = {}) const;
    // One key; whether the change was taken.
    bool upsert(const QString& key, const std::optional<QString>& value, Saved saved = {}) const;
    // Whether every change asked has been told what became of it.
    bool settled() const;
    // The text of the file at `path` with `changes` made, read from the file as it is now.
    static std::expected<QByteArray, QString> edited(const QString& path, const QList<Change>& changes);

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
    struct Unsaved {
        quint64 seq;
        std::optional<QString> value;
    };
    QString m_url;
    WriteFunction m_write;
    // The changes shown but not yet known to be in the file, the newest of each key; and the writer, made by
    // the first change on the thread that asks it.
    mutable QMap<QString, Unsaved> m_unsaved;
    mutable quint64 m_edits = 0;
    mutable std::unique_ptr<StateFileWriter> m_writer;
};

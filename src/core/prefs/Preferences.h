#pragma once
// The user's preferences: one INI file read through QSettings, keys kept verbatim. Every write goes through
// one object so that views bound to the same key follow each other via `changed`. A change shows at once
// and is written off the main thread: the one line of its key is changed, in QSettings' form, in the file as
// it is then, and the file is replaced atomically (QSettings' own save lets a failed sync or close pass). A
// write that failed puts back the value the file holds, in memory too, and says why.

#include "core/prefs/SettingsText.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/StateFileWriter.h"

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class Preferences : public QObject {
    Q_OBJECT
public:
    // Opens (or later creates) the INI file at `filePath`; its folder is made on first write.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The application's instance over defaultFilePath(), made on first use.
    static Preferences& shared();
    // $XDG_CONFIG_HOME/vorn/vorn.conf (default ~/.config/vorn/vorn.conf).
    static QString defaultFilePath();

    // A key naming a path: `prefix` followed by the percent-encoded path, so "/" never opens a group.
    static QString pathKey(const QString& prefix, const QString& path);
    // The path a pathKey() holds after `prefix`; nullopt when `key` does not start with `prefix`.
    static std::optional<QString> pathFromKey(const QString& prefix, const QString& key);

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    QString string(const QString& key, const QString& fallback = {}) const;
    bool boolean(const QString& key, bool fallback = false) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double number(const QString& key, double fallback = 0) const;
    QStringList stringList(const QString& key, const QStringList& fallback = {}) const;
    // Every key in the file (in the file's own order of groups, as QSettings lists them).
    QStringList keys() const;

    // Told, on the main thread, what became of a change: nothing once the file holds it, else why not (the
    // value shown is then the file's again).
    using Saved = StateFileWriter::Done;

    // Shows `value` at once, emitting `changed(key)` when it differs, and writes it; `saved` is told once
    // the file holds it (at once only when the file held it already).
    void setValue(const QString& key, const QVariant& value, Saved saved = {});
    void setString(const QString& key, const QString& value, Saved saved = {})
    {
        setValue(key, value, std::move(saved));
    }
    void setBoolean(const QString& key, bool value, Saved saved = {})
    {
        setValue(key, value, std::move(saved));
    }
    void setInteger(const QString& key, qint64 value, Saved saved = {})
    {
        setValue(key, value, std::move(saved));
    }
    void setNumber(const QString& key, double value, Saved saved = {})
    {
        setValue(key, value, std::move(saved));
    }
    void setStringList(const QString& key, const QStringList& value, Saved saved = {})
    {
        setValue(key, value, std::move(saved));
    }
    // Removes the key; emits `changed(key)` when it was there.
    void remove(const QString& key, Saved saved = {});

    // Whether every change asked has been told what became of it.
    bool settled() const;
    // Waits, at most `timeoutMs`, until every change asked is in the file or failed (what became of them is
    // told through the event loop).
    bool waitForWrites(int timeoutMs) const;

    // Picks up changes another process made (reading the file on the calling thread).
    void sync();

    // What reading the file once as text found: lines QSettings would drop or let swallow the lines after
    // them are kept in a copy of the file ("vorn.conf.corrupt-<stamp>") and taken out of it, so that
    // every other setting reads; a file that cannot be read at all is named with the reason.
    struct LineRepair {
        std::optional<QString> unreadable;
        QList<SettingsText::UnreadableLine> lines;
        // Where the file was kept before the lines were taken out.
        std::optional<QString> copy;
        // Why the lines were left in the file.
        std::optional<QString> error;
    };
    LineRepair setAsideUnreadableLines();

signals:
    void changed(const QString& key);

private:
    // A change shown but not yet known to be in the file: the newest of its key.
    struct Unsaved {
        quint64 seq;
        std::optional<QVariant> value;
    };
    // Shows the change (`shows`: it differs from what showed) and asks for the file to be written with
    // every change not yet in it.
    void save(const QString& key, const std::optional<QVariant>& value, Saved saved, bool shows = true);
    void landed(quint64 seq);
    void failed();

    QString m_path;
    // Read only: it never holds a change of its own, so it never writes the file.
    std::unique_ptr<QSettings> m_settings;
    QMap<QString, Unsaved> m_unsaved;
    // What this object wrote and the file is known to hold (none: removed), over what was read.
    QMap<QString, std::optional<QVariant>> m_written;
    // The change this object made to `key` that shows, if any.
    const std::optional<QVariant>* written(const QString& key) const;
    quint64 m_edits = 0;
    std::unique_ptr<StateFileWriter> m_writer;
};

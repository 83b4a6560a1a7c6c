#pragma once
// The user's preferences: one INI file read through QSettings, keys kept verbatim. Every write goes through
// one object so that views bound to the same key follow each other via `changed`. A write changes the one
// line of its key, in QSettings' form, and replaces the file atomically (QSettings' own save lets a failed
// sync or close pass); a write that failed leaves the old value both on disk and in memory.

#include "core/prefs/SettingsText.h"
#include "core/storage/JsonStateFile.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <expected>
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

    using SaveResult = std::expected<void, JsonStateFile::WriteError>;

    // Writes `value` and emits `changed(key)` when the stored value differs; a failed save changes nothing.
    SaveResult setValue(const QString& key, const QVariant& value);
    SaveResult setString(const QString& key, const QString& value) { return setValue(key, value); }
    SaveResult setBoolean(const QString& key, bool value) { return setValue(key, value); }
    SaveResult setInteger(const QString& key, qint64 value) { return setValue(key, value); }
    SaveResult setNumber(const QString& key, double value) { return setValue(key, value); }
    SaveResult setStringList(const QString& key, const QStringList& value) { return setValue(key, value); }
    // Removes the key; emits `changed(key)` when it was there.
    SaveResult remove(const QString& key);

    // Picks up changes another process made.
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
    // Replaces the file with its current content, `key` set to `value` (removed when none).
    SaveResult save(const QString& key, const std::optional<QVariant>& value);

    QString m_path;
    // Read only: it never holds a change of its own, so it never writes the file.
    std::unique_ptr<QSettings> m_settings;
};

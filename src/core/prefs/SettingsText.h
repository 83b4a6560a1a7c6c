#pragma once
// Edits the text of a QSettings INI file one key at a time, writing the key and value in the form QSettings
// writes them, so that the file can be saved by a writer that checks every step. Every other line is kept
// as it is.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <expected>
#include <optional>

namespace SettingsText {

// The key as it stands before "=" (or a group as it stands between brackets).
QByteArray escapedKey(const QString& key);
// The value as it stands after "="; fails for a type the preferences never hold.
std::expected<QByteArray, QString> escapedValue(const QVariant& value);

// A line QSettings would not read as what it looks like: junk without "key=value", a quote left open or a
// line-end backslash before another line (each of which swallows the lines after it), bytes that are not
// text. A group whose "]" is missing is no such line: QSettings opens the group all the same. Its reason is
// in Korean.
struct UnreadableLine {
    int number = 0; // 1-based
    QString reason;
    bool operator==(const UnreadableLine&) const = default;
};
QList<UnreadableLine> unreadableLines(const QByteArray& text);
// `text` without the lines numbered `numbers` (1-based); every other line as it was.
QByteArray withoutLines(const QByteArray& text, const QList<int>& numbers);

// `text` with `key` set to `value`, or removed when `value` is none. A key's group is the part before its
// first "/", as in QSettings; keys without one are in "[General]".
std::expected<QByteArray, QString> withValue(const QByteArray& text, const QString& key,
                                             const std::optional<QVariant>& value);

} // namespace SettingsText

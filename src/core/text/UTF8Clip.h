#pragma once
// Cuts a text to a UTF-8 byte budget without splitting a user-perceived character, and bytes read from the
// head of a longer text back to a whole line.

#include <QString>

namespace UTF8Clip {

struct Clip {
    QString head;
    qint64 omittedBytes = 0;
    bool operator==(const Clip&) const = default;
};

Clip prefix(const QString& text, qint64 maxBytes);
// The head of a longer UTF-8 text ends at its last line feed, kept; a head without one loses the character
// whose bytes were cut off.
QByteArray headToLineBoundary(const QByteArray& head);

} // namespace UTF8Clip

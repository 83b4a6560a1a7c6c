#pragma once
// Cuts a text to a UTF-8 byte budget without splitting a user-perceived character.

#include <QString>

namespace UTF8Clip {

struct Clip {
    QString head;
    qint64 omittedBytes = 0;
    bool operator==(const Clip&) const = default;
};

Clip prefix(const QString& text, qint64 maxBytes);

} // namespace UTF8Clip

#pragma once
// Cutting a byte stream into text lines: LF ends a line, one CR right before it is dropped, and each line
// is decoded from UTF-8 on its own, so a character split across reads stays whole and invalid bytes become
// U+FFFD. Shared by the child-process wrapper and the pipe line streams.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace LineSplit {

// Takes the complete lines off the front of `buffer`. Bytes before `searchFrom` are known to hold no LF.
QStringList takeLines(QByteArray& buffer, qsizetype searchFrom = 0);
// Takes what is left as a last line (a trailing CR dropped); none when that is empty.
std::optional<QString> takeRest(QByteArray& buffer);

} // namespace LineSplit

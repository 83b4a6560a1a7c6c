#pragma once
// The wording around a drawn diff: the two cut notices, the number-column width, a stored line's text with
// its cut, and the added/removed count of the header.

#include <git/GitDiff.h>

#include <QString>
#include <optional>

namespace DiffText {

QString byteCount(qint64 bytes);
std::optional<QString> readClipNotice(const GitDiff::FileDiff& diff);
std::optional<QString> lineClipNotice(const GitDiff::FileDiff& diff);
int gutterDigits(const QList<GitDiff::Line>& lines);
inline int gutterWidth(int digits)
{
    return digits * 7 + 8;
}
QString displayText(const GitDiff::Line& line);
std::optional<QString> countLabel(const GitDiff::FileDiff& diff);

} // namespace DiffText

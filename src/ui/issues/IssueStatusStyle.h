#pragma once
// How the issue windows show a status by itself: its word, its symbol and its colour, one table for all.

#include <issues/IssueStatus.h>

#include <QColor>
#include <QString>

namespace IssueStatusStyle {

// "상태 없음" for unset, the word as written for other.
QString word(const IssueStatus& status);
QString symbol(const IssueStatus& status);
QColor color(const IssueStatus& status);
// The word a status cell is given: the display word, empty for unset.
QString cellWord(const IssueStatus& status);

} // namespace IssueStatusStyle

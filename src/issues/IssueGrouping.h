#pragma once
// The issue list's milestone groups: the board's milestones in board order, then milestones only issues or
// file-less rows name in natural order, then the issues without a milestone. An issue is grouped by the
// milestone its own file names; a file-less row by the section it stands in.

#include "IssueBoard.h"
#include "IssueGroup.h"
#include "IssueItem.h"

#include <QList>
#include <QString>

namespace IssueGrouping {

// "마일스톤 없음"
QString noMilestoneTitle();
QList<IssueGroup> groups(const QList<IssueItem>& items, const IssueBoard::Board& board);

} // namespace IssueGrouping

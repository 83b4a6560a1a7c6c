#pragma once
// One milestone group of the issue list: the issue files and the file-less board rows of one milestone key.

#include "IssueBoard.h"
#include "IssueItem.h"

#include <QList>
#include <QString>

struct IssueGroup {
    QString key; // milestone key; empty for issues without a milestone
    QString title;
    QList<IssueItem> items;           // natural order of their ids
    QList<IssueBoard::Row> boardOnly; // natural order of their ids
    bool operator==(const IssueGroup&) const = default;
};

#pragma once
// One loaded issue file: its full path as listed and its parsed document.

#include "IssueDocument.h"

#include <QString>

struct IssueItem {
    QString path;
    IssueDocument doc;
    bool operator==(const IssueItem&) const = default;
};

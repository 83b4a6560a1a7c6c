#pragma once
// One loaded issue file: its full path as listed and its parsed document, which holds only the head of a
// file too large to be read whole (`cut`); such a file is never written from it.

#include "IssueDocument.h"

#include <QString>

struct IssueItem {
    QString path;
    IssueDocument doc;
    bool cut = false;
    bool operator==(const IssueItem&) const = default;
};

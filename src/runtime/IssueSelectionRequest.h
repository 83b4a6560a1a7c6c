#pragma once
// The issue a project's issue window should select next; a fresh token makes every request distinct.

#include <QString>
#include <QUuid>

struct IssueSelectionRequest {
    QString alias;
    QString issuePath;
    QUuid token;

    bool operator==(const IssueSelectionRequest&) const = default;
};

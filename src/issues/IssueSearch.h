#pragma once
// The issue window's search: a case-insensitive substring test over an issue's id, title, file name and
// header cells as written, and over the id and title of BOARD.md rows.

#include "IssueBoard.h"
#include "IssueDocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace IssueSearch {

struct LoadedIssue {
    IssueDocument doc;
    QString fileName;
    bool operator==(const LoadedIssue&) const = default;
};

// `query` is already trimmed and lower-cased by the caller; an empty one matches everything.
bool matches(const IssueDocument& doc, const QString& fileName, const QString& query);
// Lower-cased ids of matching issues and board rows; nullopt for a blank query.
std::optional<QSet<QString>> matchedKeys(const QList<LoadedIssue>& docs,
                                         const QList<IssueBoard::Row>& boardRows, const QString& query);

} // namespace IssueSearch

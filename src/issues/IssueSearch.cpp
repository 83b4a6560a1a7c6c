/*
 * Finds a query as a plain substring of lower-cased issue text. matches() answers for one
 * document, while matchedKeys() gathers lower-cased ids, so a file and its board row become one
 * entry.
 */
#include "IssueSearch.h"

namespace {

// `query` must already be lower-case: only the searched text is lowered here.
bool anyContains(const IssueDocument& doc, const QString& fileName, const QString& query)
{
    if (doc.id.toLower().contains(query) || doc.title.toLower().contains(query) ||
        fileName.toLower().contains(query))
        return true;
    for (const IssueDocument::Field& field : doc.fields) {
        if (field.rawValue.toLower().contains(query))
            return true;
    }
    return false;
}

} // namespace

namespace IssueSearch {

bool matches(const IssueDocument& doc, const QString& fileName, const QString& query)
{
    return query.isEmpty() || anyContains(doc, fileName, query);
}

std::optional<QSet<QString>> matchedKeys(const QList<LoadedIssue>& docs,
                                         const QList<IssueBoard::Row>& boardRows, const QString& query)
{
    const QString q = query.trimmed().toLower();
    // nullopt means that no search is on; an empty set means that nothing matched.
    if (q.isEmpty())
        return std::nullopt;
    QSet<QString> keys;
    for (const LoadedIssue& issue : docs) {
        if (anyContains(issue.doc, issue.fileName, q))
            keys.insert(issue.doc.id.toLower());
    }
    for (const IssueBoard::Row& row : boardRows) {
        // Of a row only the id and title are searched.
        if (row.id.toLower().contains(q) || row.title.toLower().contains(q))
            keys.insert(row.id.toLower());
    }
    return keys;
}

} // namespace IssueSearch

#pragma once
// The issues of one folder as a dependency graph: one node per issue file or file-less BOARD.md row, one
// edge per related pair from predecessor to successor, readiness, hold-up counts, layer depths, milestones
// and the problems of the relations (cycles, missing issues, one-sided relations, self references,
// duplicate ids). Issues are compared by key: the id lowercased as a whole. Pure functions over values.

#include "IssueDocument.h"
#include "IssueStatus.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace IssueGraph {

struct Input {
    QString id;
    QString title;
    QString status;    // normalised status word, or empty
    QString milestone; // normalised, or empty
    QList<IssueDocument::Ref> blockedBy;
    QList<IssueDocument::Ref> blocks;
    QString blockedByKey = QStringLiteral("선행"); // the key the file writes its predecessor cell under
    QString blocksKey = QStringLiteral("후행");
    bool operator==(const Input&) const = default;

    static Input from(const IssueDocument& doc);
};

struct BoardRow {
    QString id;
    QString title;
    QString status;
    QString milestone;
    bool operator==(const BoardRow&) const = default;
};

enum class Kind { file, boardOnly };
enum class Readiness { ready, blocked, settled };

struct Node {
    QString id;
    QString key;
    QString title;
    IssueStatus status;
    QString milestone; // milestone key
    Kind kind = Kind::file;
    Readiness readiness = Readiness::ready;
    QStringList unresolved; // ids of predecessors still blocking, in edge order
    int blocking = 0;       // open relations leaving this node
    int downstream = 0;     // distinct issues reachable over open relations
    int depth = 0;
    bool context = false; // a neighbour outside the scoped milestone
    bool operator==(const Node&) const = default;
};

struct Edge {
    QString from; // keys
    QString to;
    bool struck = false;
    bool resolved = false;
    bool declaredByBlocked = false;
    bool declaredByBlocker = false;
    bool operator==(const Edge&) const = default;
};

struct Problem {
    // Declaration order is the case order; the sort uses its own ranks.
    enum class Kind { cycle, missing, oneSided, selfReference, duplicate };
    Kind kind = Kind::cycle;
    QStringList cycle; // cycle: ids in walking order
    QString from;      // missing, oneSided
    QString key;       // missing, selfReference: the cell's key as written
    QString ref;       // missing: the reference as written
    QString to;        // oneSided
    QString missingIn; // oneSided
    QString missingKey;
    QString issueID; // selfReference, duplicate
    int count = 0;   // duplicate
    bool operator==(const Problem&) const = default;

    static Problem makeCycle(const QStringList& ids);
    static Problem makeMissing(const QString& from, const QString& key, const QString& ref);
    static Problem makeOneSided(const QString& from, const QString& to, const QString& missingIn,
                                const QString& missingKey);
    static Problem makeSelfReference(const QString& id, const QString& key);
    static Problem makeDuplicate(const QString& id, int count);

    // The user's text and the identity, which is also the sort key within a case.
    QString message() const;
    QString id() const;
};

struct Graph {
    QList<Node> nodes; // issues on at least one edge, issue files first, then board-only rows
    QList<Edge> edges; // in order of first declaration
    QList<Problem> problems;
    QList<Node> isolatedNodes;
    QStringList milestones;
    bool operator==(const Graph&) const = default;

    QSet<QString> chain(const QString& id) const;
    QStringList isolated() const;
    int readyCount() const;
    int blockedCount() const;
};

Graph build(const QList<Input>& inputs, const QList<BoardRow>& boardRows, const QStringList& milestoneOrder);
Graph scoped(const Graph& graph, const std::optional<QString>& milestone);
QString primaryID(const Problem& problem);
// Notes for the relation chips of one issue, keyed by the lowercased id of the chip's issue.
QHash<QString, QString> refNotes(const QString& issueID, const QList<Problem>& problems);

// A milestone name cut before the first of " · ", " — ", " – ", " (" that it contains, trimmed.
QString milestoneKey(const QString& milestone);
// Longest-path layer depth of every key, cycles broken at their back edges.
QHash<QString, int> layerDepths(const QStringList& order, const QHash<QString, QStringList>& children);

} // namespace IssueGraph

#pragma once
// Everything the version panel shows of one repository, read in one pass of read-only git commands: root,
// branch, the current branch's and all refs' history laid out in graph lanes, working-tree changes, local
// branches, remotes and the distance to the upstream. The commands all run side by side on the thread pool,
// so a load takes about as long as its slowest command.

#include "GitWorkingTree.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace GitStatusReader {

struct GitCommit {
    QString hash;
    QStringList parents; // first parent first; empty for a root commit
    QString subject;
    QStringList refs;
    qint64 timestamp = 0; // committer time, seconds since the epoch; 0 when unreadable
    QString author;
    QString authorEmail;
    bool operator==(const GitCommit&) const = default;
};

struct GraphRow {
    GitCommit commit;
    int lane = 0;
    QList<int> parentLanes; // per parent, the lane it is expected in below this row
    int laneCount = 1;
    bool operator==(const GraphRow&) const = default;
};

struct RepoStatus {
    QString root;
    QString branch;        // empty when HEAD is detached
    bool detached = false; // HEAD names a commit, not a branch
    // A rebase stopped midway (on a conflict, an edit or a break): HEAD is detached meanwhile, and
    // `rebasedBranch` names the branch being rebased (empty when git does not say).
    bool rebasing = false;
    QString rebasedBranch;
    QList<GitWorkingTree::Change> changes;
    int ahead = 0;
    int behind = 0;
    bool hasRemote = false; // the current branch has an upstream
    bool hasAnyRemote = false;
    QList<GraphRow> rows;
    bool truncated = false;
    QList<GraphRow> graphRows;
    bool graphTruncated = false;
    int window = 1;
    QStringList branches; // local branches without the current one
    bool operator==(const RepoStatus&) const = default;
};

struct History {
    QList<GraphRow> rows;
    bool truncated = false;
    QList<GraphRow> graphRows;
    bool graphTruncated = false;
    bool operator==(const History&) const = default;
};

struct AheadBehind {
    int ahead = 0;
    int behind = 0;
    bool operator==(const AheadBehind&) const = default;
};

inline constexpr int kMaxWindow = 300;

// Starts the load on the thread pool; absent when git is missing or `cwd` is not inside a repository.
QFuture<std::optional<RepoStatus>> load(const QString& cwd, int window);
// The same load, waited for on the calling thread (a pool thread: it waits for every git command, running
// one of them itself).
std::optional<RepoStatus> loadNow(const QString& cwd, int window);

// The history commands' format: records ended by 0x1E; NUL between meta, author, e-mail and subject; 0x1F
// between hash, parents, decoration and committer time inside the meta part.
QString prettyFormat();

QList<GitCommit> parseLog(const QString& text);
QStringList parseRefs(const QString& decoration);
History history(const QString& headLog, const QString& allLog, int window);
QStringList parseBranches(const QString& listing, const QString& current);
AheadBehind parseAheadBehind(const QString& text);

// Graph lanes of commits given newest first; one row per commit, same order.
QList<GraphRow> layout(const QList<GitCommit>& commits);
// Whether the current branch's newest commit is missing from the all-refs window.
bool headOutsideGraph(const QList<GraphRow>& rows, const QList<GraphRow>& graphRows);

} // namespace GitStatusReader

#pragma once
// The paths one commit changed against its first parent (the empty tree for a root commit), as the same
// change records the working tree uses, read from git's NUL-separated name-status listing with a 1 MiB cap.

#include "GitWorkingTree.h"

#include <QByteArray>
#include <QFuture>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace GitCommitChanges {

// A commit to look into: its full object name and its first parent's (absent for a root commit).
struct Target {
    QString hash;
    std::optional<QString> parent;
    bool operator==(const Target&) const = default;
};

inline size_t qHash(const Target& target, size_t seed = 0)
{
    return qHashMulti(seed, target.hash, target.parent.value_or(QString()), target.parent.has_value());
}

struct Listing {
    QList<GitWorkingTree::Change> changes;
    bool isClipped = false;
    std::optional<QString> failure; // for the user when no list could be read
    bool operator==(const Listing&) const = default;
};

inline constexpr qint64 kMaxOutputBytes = 1048576;

// Starts the listing on the thread pool.
// Cancelling the future ends a git diff-tree that still runs (the future then has no result).
QFuture<Listing> load(const Target& target, const QString& root);
// The same on the calling thread (a pool thread: it waits for git).
Listing loadNow(const Target& target, const QString& root, const std::function<bool()>& wanted = {});

QList<GitWorkingTree::Change> parse(const QString& text);
// Cut output ends at its last NUL, so a record cut in the middle loses its later fields.
QByteArray trimmedToFieldBoundary(const QByteArray& data, bool isClipped);

} // namespace GitCommitChanges

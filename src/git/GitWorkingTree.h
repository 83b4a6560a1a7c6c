#pragma once
// git's NUL-separated porcelain status listing as changed paths, and the record every changed-file list
// uses (working tree and a commit's files) with its kind, Korean label, badge and stage summary.

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace GitWorkingTree {

struct Change {
    enum class Kind { modified, added, deleted, renamed, copied, typeChanged, untracked, conflict, other };

    QString path; // relative to the root; the new path of a rename; an untracked folder ends with "/"
    std::optional<QString> originalPath;
    QChar index;    // staged side (X)
    QChar worktree; // working-tree side (Y)

    bool operator==(const Change&) const = default;

    Kind kind() const;
    QString kindLabel() const;
    QString badge() const;
    QString stageSummary() const;
    QString fileName() const;
    QString directory() const;
    const QString& id() const { return path; }
};

// The seven unmerged status pairs.
const QSet<QString>& conflictCodes();

// The complete output of "status --porcelain=v1 -z", in git's order; anything unreadable is skipped.
QList<Change> parseStatus(const QString& output);

} // namespace GitWorkingTree

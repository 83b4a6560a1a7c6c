#pragma once
// git's machine-readable status with its branch headers ("status --porcelain=v2 --branch -z"): the
// working-tree changes together with the branch, its upstream and the distance to it, read in one command.

#include "GitWorkingTree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace GitPorcelainStatus {

struct Distance {
    int ahead = 0;
    int behind = 0;
    bool operator==(const Distance&) const = default;
};

struct Listing {
    QString oid;  // "(initial)" before the first commit
    QString head; // the branch's short name, or "(detached)"
    // The configured upstream as git shortens it; set even when its branch no longer exists.
    std::optional<QString> upstream;
    // Set only when the branch and its upstream both exist.
    std::optional<Distance> distance;
    QList<GitWorkingTree::Change> changes;
    bool operator==(const Listing&) const = default;

    bool detached() const { return head == u"(detached)"; }
    bool unborn() const { return oid == u"(initial)"; }
};

// The command's arguments after "git". The distance is counted in full even where status.aheadBehind
// asks git to skip it.
QStringList arguments();

// The complete output of that command. The changes come in the order "status --porcelain=v1 -z" gives
// and with its status letters ("." read as " "), so they equal GitWorkingTree::parseStatus of that listing;
// anything unreadable is skipped.
Listing parse(const QString& output);

} // namespace GitPorcelainStatus

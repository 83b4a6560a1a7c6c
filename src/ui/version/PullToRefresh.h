#pragma once
// A refresh or fetch run of the version panel: which run, and the one-line notice a fetch leaves.

#include <git/GitFetch.h>

#include <QString>

namespace PullToRefresh {

enum class Action { refresh, fetch };

struct Notice {
    QString text;
    bool isProblem = false; // kept until closed
    bool operator==(const Notice&) const = default;
};

Notice notice(const GitFetch::Outcome& outcome);

} // namespace PullToRefresh

#pragma once
// The project files offered after "@" in the composer: a bounded walk of the session's folder that never
// follows links and prunes hidden, dependency and build folders, and the ranking of what it found.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace ComposerAtFileSearch {

struct Limits {
    qsizetype maxFiles = 6000;
    // Folders below this many levels are not entered, so a deep or self-similar tree ends early.
    int maxDepth = 24;
    // A walk still running after this long keeps what it has.
    qint64 maxMillis = 1500;
    bool operator==(const Limits&) const = default;
};

// Folder names never descended into (exact, case-sensitive).
const QSet<QString>& skipDirs();

// Regular files below `cwd`, as paths relative to it, in walk order (a folder's entries by name, depth
// first). Stops early when `cancelled` says so; empty when `cwd` is not a folder.
QStringList collect(const QString& cwd, const Limits& limits = {},
                    const std::function<bool()>& cancelled = {});

// Tiers: file name starts with the query, file name contains it, path contains it (ignoring case); each
// tier shortest path first, then by text. An empty query orders everything by text.
QStringList rank(const QString& query, const QStringList& paths, qsizetype limit);

// collect() then rank().
QStringList search(const QString& query, const QString& cwd, qsizetype limit, const Limits& limits = {},
                   const std::function<bool()>& cancelled = {});

} // namespace ComposerAtFileSearch

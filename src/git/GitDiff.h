#pragma once
// The diff of one changed file, ready to draw: a working-tree path against the last commit, or one file of a
// commit against its first parent. git's output is read up to a cap and parsed into numbered lines with
// per-line and per-file limits; every problem comes back as a value.

#include "GitCommitChanges.h"
#include "GitWorkingTree.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace GitDiff {

struct Line {
    enum class Kind { meta, hunk, context, added, removed, noNewline };
    int id = 0; // position in its list
    Kind kind = Kind::meta;
    QString text;
    std::optional<int> oldNumber;
    std::optional<int> newNumber;
    qint64 clippedBytes = 0; // UTF-8 bytes cut off the end of `text`
    bool operator==(const Line&) const = default;
};

struct Content {
    enum class Kind { lines, failed, binary, empty, directory };
    Kind kind = Kind::empty;
    QList<Line> lines; // `lines` only, never empty there
    QString message;   // `failed` only
    bool operator==(const Content&) const = default;
};

struct FileDiff {
    Content content;
    qint64 readBytes = 0;  // bytes of output parsed, after trimming to a line boundary
    qint64 totalBytes = 0; // full size of the output; only a lower bound when git was stopped at the cap
    int omittedLines = 0;
    int added = 0;
    int removed = 0;
    bool stoppedAtCap = false; // git was ended once its output passed the cap
    bool operator==(const FileDiff&) const = default;
};

struct Parsed {
    Content content;
    int omittedLines = 0;
    int added = 0;
    int removed = 0;
    bool operator==(const Parsed&) const = default;
};

struct HunkRanges {
    int oldStart = 0;
    int oldCount = 0;
    int newStart = 0;
    int newCount = 0;
    bool operator==(const HunkRanges&) const = default;
};

inline constexpr int kLineLimit = 2000;
inline constexpr int kLineByteLimit = 1000;
inline constexpr qint64 kMaxOutputBytes = 262144;
// A diff that takes longer (git hashes the whole of a huge untracked file) is ended.
inline constexpr double kTimeLimitSeconds = 10;

// Keeps colour codes, external diff programs and text conversion filters of the user's configuration out.
const QStringList& safeFlags();

// Working-tree state of a status entry against the last commit; started on the thread pool. Cancelling
// the future ends a git diff that still runs (the future then has no result).
QFuture<FileDiff> load(const GitWorkingTree::Change& change, const QString& root);
// One file of a commit against the commit's first parent (or the empty tree); started on the thread pool.
QFuture<FileDiff> load(const GitWorkingTree::Change& change, const QString& root,
                       const GitCommitChanges::Target& commit);
// The same loads on the calling thread (a pool thread: they wait for git). The diff is ended once
// `wanted` (when given) answers false.
FileDiff loadNow(const GitWorkingTree::Change& change, const QString& root,
                 const std::function<bool()>& wanted = {});
FileDiff loadNow(const GitWorkingTree::Change& change, const QString& root,
                 const GitCommitChanges::Target& commit, const std::function<bool()>& wanted = {});

// The object name of the empty tree in the repository at `root`; waits for git.
std::optional<QString> emptyTree(const QString& git, const QString& root);

FileDiff assemble(int code, const QByteArray& output, qint64 totalBytes, const QString& stderrText,
                  const QSet<int>& acceptedCodes);
Parsed parse(const QString& text, int lineLimit, int lineByteLimit);
std::optional<HunkRanges> hunkHeader(QStringView line);
QByteArray trimmedToLineBoundary(const QByteArray& data, bool isClipped);

} // namespace GitDiff

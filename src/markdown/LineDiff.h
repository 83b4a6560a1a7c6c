#pragma once
// The lines two texts differ in, as a person reads a comparison: each line of either text marked as in
// both, only in the first or only in the second, with the unchanged stretches between changes cut short.
// Pure; any thread.

#include <QList>
#include <QString>

namespace LineDiff {

struct Line {
    enum class Kind { both, onlyBefore, onlyAfter, skipped };
    Kind kind = Kind::both;
    QString text;        // skipped: empty
    qsizetype count = 1; // skipped: how many unchanged lines were left out
    bool operator==(const Line&) const = default;
};

// The lines of `before` and `after` (split at line feeds; a final line feed ends the last line rather than
// starting an empty one) in order, unchanged lines kept only within `context` lines of a change. Texts too
// long to be matched line by line in a bounded time are compared by their common start and end only, the
// rest shown as removed and added.
QList<Line> compare(const QString& before, const QString& after, int context = 2);

} // namespace LineDiff

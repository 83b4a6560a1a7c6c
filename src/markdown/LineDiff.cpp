/*
 * Compares two texts line by line in three steps. The common start and end are peeled off first,
 * which keeps the costly matching to the part that differs. That middle goes through a table of
 * longest common runs, or is listed as all removed and then all added when the table would be too
 * large. Last, two passes measure how far each unchanged line is from a change, and distant ones
 * collapse into counted marks.
 */
#include "LineDiff.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace LineDiff {

namespace {

// Beyond this many cells the table of common lengths is not built.
constexpr qsizetype matchCells = 4'000'000;

using Kind = Line::Kind;

QStringList lines(const QString& text)
{
    QStringList split = text.split(u'\n');
    if (text.endsWith(u'\n'))
        split.removeLast();
    return split;
}

// The lines of a and b between their common start and end, matched through a table of common lengths.
void middle(const QStringList& a, const QStringList& b, qsizetype from, qsizetype aEnd, qsizetype bEnd,
            QList<Line>& out)
{
    const qsizetype n = aEnd - from;
    const qsizetype m = bEnd - from;
    // Two middles of 1,999 lines need 2,000 × 2,000 = 4,000,000 cells and are still matched; one
    // more line on either side goes over the limit.
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > matchCells) {
        for (qsizetype i = from; i < aEnd; ++i)
            out.append({Kind::onlyBefore, a[i], 1});
        for (qsizetype j = from; j < bEnd; ++j)
            out.append({Kind::onlyAfter, b[j], 1});
        return;
    }
    // common[i][j]: the longest common run of lines from a[from + i] and b[from + j] on.
    std::vector<quint32> common(std::size_t((n + 1) * (m + 1)), 0);
    const auto at = [m](qsizetype i, qsizetype j) { return std::size_t(i * (m + 1) + j); };
    // Filled from the end because each cell needs its neighbours below and to the right; the extra
    // last row and column stay 0 as the base.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            common[at(i, j)] = a[from + i] == b[from + j]
                                   ? common[at(i + 1, j + 1)] + 1
                                   : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a[from + i] == b[from + j]) {
            out.append({Kind::both, a[from + i], 1});
            ++i;
            ++j;
        } else if (common[at(i + 1, j)] >= common[at(i, j + 1)]) {
            // A tie takes the line of `a` first, so a replaced line reads as removed, then added.
            out.append({Kind::onlyBefore, a[from + i++], 1});
        } else {
            out.append({Kind::onlyAfter, b[from + j++], 1});
        }
    }
    for (; i < n; ++i)
        out.append({Kind::onlyBefore, a[from + i], 1});
    for (; j < m; ++j)
        out.append({Kind::onlyAfter, b[from + j], 1});
}

} // namespace

QList<Line> compare(const QString& before, const QString& after, int context)
{
    const QStringList a = lines(before);
    const QStringList b = lines(after);
    qsizetype start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start])
        ++start;
    qsizetype aEnd = a.size();
    qsizetype bEnd = b.size();
    // Stopping at `start` keeps a line from counting in both ends: for "x" against "x, x" the
    // start takes the only line of `a`, and one added line is left.
    while (aEnd > start && bEnd > start && a[aEnd - 1] == b[bEnd - 1]) {
        --aEnd;
        --bEnd;
    }
    QList<Line> all;
    for (qsizetype i = 0; i < start; ++i)
        all.append({Kind::both, a[i], 1});
    middle(a, b, start, aEnd, bEnd, all);
    for (qsizetype i = aEnd; i < a.size(); ++i)
        all.append({Kind::both, a[i], 1});

    // Unchanged lines further than `context` from every change are left out, a run of them as one mark.
    const qsizetype keep = std::max(context, 0);
    // The starting distance is larger than `keep`, so when nothing differs every line is skipped.
    std::vector<qsizetype> distance(std::size_t(all.size()), all.size() + keep + 1);
    qsizetype last = -1;
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (all[k].kind != Kind::both)
            last = k;
        if (last >= 0)
            distance[std::size_t(k)] = k - last;
    }
    // The first pass knew only the change before a line; this one brings in the change after it
    // and keeps the nearer.
    last = -1;
    for (qsizetype k = all.size() - 1; k >= 0; --k) {
        if (all[k].kind != Kind::both)
            last = k;
        if (last >= 0)
            distance[std::size_t(k)] = std::min(distance[std::size_t(k)], last - k);
    }
    QList<Line> shown;
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (all[k].kind != Kind::both || distance[std::size_t(k)] <= keep) {
            shown.append(all[k]);
        } else if (!shown.isEmpty() && shown.last().kind == Kind::skipped) {
            ++shown.last().count;
        } else {
            shown.append({Kind::skipped, {}, 1});
        }
    }
    return shown;
}

} // namespace LineDiff

/*
 * Collects issues and board rows in buckets by milestone key, then walks an ordered list of keys
 * and turns each bucket into a sorted group. Milestone strings from files, rows and the board's
 * own order all pass through IssueGraph::milestoneKey, so spellings with one key meet in one
 * group. The bucket with the empty key is put last only at the very end.
 */
#include "IssueGrouping.h"

#include "IssueGraph.h"
#include "NaturalOrder.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace IssueGrouping {

QString noMilestoneTitle()
{
    return u"마일스톤 없음"_s;
}

QList<IssueGroup> groups(const QList<IssueItem>& items, const IssueBoard::Board& board)
{
    // Ids are lower-cased here and in the row test below, so a row whose id differs from a file's
    // only in case is still left out.
    QSet<QString> fileIDs;
    for (const IssueItem& item : items)
        fileIDs.insert(item.doc.id.toLower());

    struct Members {
        QList<IssueItem> items;
        QList<IssueBoard::Row> rows;
    };
    QHash<QString, Members> byKey;
    QStringList used; // keys holding something, in first-use order
    // The key is noted before operator[] creates the bucket, after which contains() would be true.
    // Callers use the reference at once, because a later insert may move the buckets.
    const auto members = [&](const QString& key) -> Members& {
        if (!byKey.contains(key))
            used.append(key);
        return byKey[key];
    };
    for (const IssueItem& item : items) {
        const QString milestone = item.doc.value(IssueDocument::milestoneKeys()).value_or(QString());
        members(IssueGraph::milestoneKey(milestone)).items.append(item);
    }
    for (const IssueBoard::Row& row : board.rows) {
        if (!fileIDs.contains(row.id.toLower()))
            members(IssueGraph::milestoneKey(row.milestone)).rows.append(row);
    }

    QStringList order;
    QHash<QString, QString> titles;
    for (const QString& title : board.milestoneOrder) {
        const QString key = IssueGraph::milestoneKey(title);
        // When two board titles share a key, the first gives the group its title and place.
        if (titles.contains(key))
            continue;
        titles.insert(key, title);
        order.append(key);
    }
    QStringList extra;
    for (const QString& key : used) {
        if (!titles.contains(key))
            extra.append(key);
    }
    std::ranges::stable_sort(extra,
                             [](const QString& a, const QString& b) { return NaturalOrder::less(a, b); });
    order += extra;

    const auto byID = [](const auto& a, const auto& b) { return NaturalOrder::less(a, b); };
    QList<IssueGroup> result;
    for (const QString& key : order) {
        // A board milestone with neither issues nor file-less rows has no bucket and yields no
        // group.
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd())
            continue;
        IssueGroup group;
        group.key = key;
        group.items = found->items;
        group.boardOnly = found->rows;
        std::ranges::stable_sort(group.items, byID, [](const IssueItem& item) { return item.doc.id; });
        std::ranges::stable_sort(group.boardOnly, byID, &IssueBoard::Row::id);
        group.title = titles.value(key, key.isEmpty() ? noMilestoneTitle() : key);
        result.append(group);
    }
    // The empty key may stand anywhere until now: M0, "", M2 becomes M0, M2, "", the named groups
    // keeping their order.
    std::ranges::stable_partition(result, [](const IssueGroup& group) { return !group.key.isEmpty(); });
    return result;
}

} // namespace IssueGrouping

#include "IssueListModel.h"

#include "ui/issues/IssueStatusStyle.h"

#include <issues/IssueGrouping.h>
#include <issues/IssueSearch.h>

#include <QStringView>

using namespace Qt::StringLiterals;

namespace {

QString fileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

IssueListModel::IssueListModel(QObject* parent) : QAbstractListModel(parent) {}

QList<IssueGroup> IssueListModel::filteredGroups(const QList<IssueItem>& items,
                                                 const IssueBoard::Board& board,
                                                 const QSet<IssueStatus>& statusFilter, const QString& search)
{
    const QString query = search.trimmed().toLower();
    QList<IssueGroup> result;
    for (const IssueGroup& group : IssueGrouping::groups(items, board)) {
        IssueGroup kept{group.key, group.title, {}, {}};
        for (const IssueItem& item : group.items) {
            if (!statusFilter.isEmpty() && !statusFilter.contains(IssueStatus::parse(item.doc.status())))
                continue;
            if (!IssueSearch::matches(item.doc, fileName(item.path), query))
                continue;
            kept.items.append(item);
        }
        if (statusFilter.isEmpty()) {
            for (const IssueBoard::Row& row : group.boardOnly) {
                if (query.isEmpty() || row.id.toLower().contains(query) ||
                    row.title.toLower().contains(query))
                    kept.boardOnly.append(row);
            }
        }
        if (!kept.items.isEmpty() || !kept.boardOnly.isEmpty())
            result.append(kept);
    }
    return result;
}

std::optional<IssueListModel::Blockers> IssueListModel::blockers(const IssueDocument& doc)
{
    QStringList open;
    QStringList resolved;
    for (const IssueDocument::Ref& ref :
         IssueDocument::refDetails(doc.rawValue(IssueDocument::predecessorKeys())))
        (ref.struck ? resolved : open).append(ref.id);
    if (!open.isEmpty())
        return Blockers{u"↑ "_s + open.join(u", "_s), false};
    if (!resolved.isEmpty())
        return Blockers{u"↑ "_s + resolved.join(u", "_s), true};
    return std::nullopt;
}

void IssueListModel::setGroups(const QList<IssueGroup>& groups, const QSet<QString>& collapsed)
{
    beginResetModel();
    m_rows.clear();
    for (const IssueGroup& group : groups) {
        Row header;
        header.kind = Row::Kind::group;
        header.key = group.key;
        header.title = group.title;
        header.count = int(group.items.size() + group.boardOnly.size());
        header.collapsed = collapsed.contains(group.key);
        m_rows.append(header);
        if (header.collapsed)
            continue;
        for (const IssueItem& item : group.items) {
            Row row;
            row.kind = Row::Kind::issue;
            row.item = item;
            m_rows.append(row);
        }
        for (const IssueBoard::Row& boardRow : group.boardOnly) {
            Row row;
            row.kind = Row::Kind::boardOnly;
            row.boardRow = boardRow;
            m_rows.append(row);
        }
    }
    endResetModel();
}

void IssueListModel::setSelectedPath(const QString& path)
{
    if (m_selectedPath == path)
        return;
    const int before = rowOfPath(m_selectedPath);
    m_selectedPath = path;
    const int after = rowOfPath(path);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

int IssueListModel::rowOfPath(const QString& path) const
{
    if (path.isEmpty())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == Row::Kind::issue && m_rows[i].item.path == path)
            return i;
    }
    return -1;
}

int IssueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags IssueListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_rows[index.row()].kind == Row::Kind::boardOnly ? Qt::ItemIsEnabled
                                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant IssueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return accessibleText(row);
    case Qt::ToolTipRole:
        if (row.kind == Row::Kind::boardOnly)
            return u"BOARD.md에만 있는 백로그입니다 — 착수할 때 이슈 파일을 만드세요(헤더의 ＋ 또는 채팅에서 "
                   u"에이전트에게 요청)."_s;
        // The struck predecessor badge says why it is grey.
        if (row.kind == Row::Kind::issue) {
            if (const std::optional<Blockers> b = blockers(row.item.doc); b && b->struck)
                return u"선행이 모두 해소됐습니다(파일에 취소선으로 적혀 있습니다)"_s;
        }
        return {};
    default:
        return {};
    }
}

QString IssueListModel::accessibleText(const Row& row) const
{
    switch (row.kind) {
    case Row::Kind::group:
        return row.title + u' ' + QString::number(row.count) + u"개, "_s +
               (row.collapsed ? u"펼치기"_s : u"접기"_s);
    case Row::Kind::issue:
        return row.item.doc.id + u' ' + row.item.doc.title + u", 상태 "_s +
               IssueStatusStyle::word(IssueStatus::parse(row.item.doc.status()));
    case Row::Kind::boardOnly:
        return row.boardRow.id + u' ' + row.boardRow.title + u", 파일 없는 백로그"_s;
    }
    return {};
}

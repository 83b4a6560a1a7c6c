/*
 * Holds the full list of changes but exposes at most kMaxRows of them, followed by one notice row
 * when some are hidden. Row kMaxRows can therefore only be the notice, and flags() and data() test
 * for it before m_changes is touched. setChanges() resets the model, while updateChanges() tries
 * to keep the rows in place.
 */
#include "ChangeFileModel.h"

#include "ui/kit/AlertText.h"
#include <utility>

using namespace Qt::StringLiterals;

ChangeFileModel::ChangeFileModel(QObject* parent) : QAbstractListModel(parent) {}

void ChangeFileModel::setChanges(const QList<GitWorkingTree::Change>& changes, bool showsStage)
{
    beginResetModel();
    m_changes = changes;
    m_showsStage = showsStage;
    endResetModel();
}

void ChangeFileModel::updateChanges(const QList<GitWorkingTree::Change>& changes)
{
    // Entries are compared by position, so a different count cannot be matched up and falls back
    // to a full reset.
    if (changes.size() != m_changes.size()) {
        setChanges(changes, m_showsStage);
        return;
    }
    // The new list is in place before the signals go out, so a view that reads back in response
    // gets the new values.
    const QList<GitWorkingTree::Change> before = std::exchange(m_changes, changes);
    for (int row = 0; row < std::min(int(changes.size()), kMaxRows); ++row)
        if (before[row] != changes[row])
            emit dataChanged(index(row), index(row));
}

int ChangeFileModel::hiddenCount() const
{
    // 512 changes give 12 hidden; 500 or fewer give 0.
    return std::max(0, int(m_changes.size()) - kMaxRows);
}

QString ChangeFileModel::listOverflowNotice(int hidden)
{
    return u"외 "_s + QString::number(hidden) + u"개 — 목록은 "_s + QString::number(kMaxRows) +
           u"개까지만 그립니다. 나머지는 채팅으로 물어보세요"_s;
}

QString ChangeFileModel::displayPath(const GitWorkingTree::Change& change)
{
    return change.originalPath ? *change.originalPath + u" → "_s + change.path : change.path;
}

int ChangeFileModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With 512 changes this is 500 + 1 = 501 rows, the last being the notice.
    return std::min(int(m_changes.size()), kMaxRows) + (hiddenCount() > 0 ? 1 : 0);
}

Qt::ItemFlags ChangeFileModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.row() >= kMaxRows)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ChangeFileModel::data(const QModelIndex& index, int role) const
{
    // Once this passes, the row is within rowCount(), so below kMaxRows it is also a valid
    // position in m_changes.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() >= kMaxRows) {
        if (role == isNoticeRole)
            return true;
        if (role == Qt::DisplayRole)
            return listOverflowNotice(hiddenCount());
        return {};
    }
    const GitWorkingTree::Change& change = m_changes[index.row()];
    switch (role) {
    case isNoticeRole:
        return false;
    case pathRole:
        return change.path;
    case Qt::DisplayRole:
        return change.fileName();
    case secondaryRole:
        if (change.originalPath)
            return u"\u2190 "_s + *change.originalPath;
        return change.directory();
    case Qt::ToolTipRole: {
        QString tip = displayPath(change) + u" — "_s + change.kindLabel();
        // Only a list set up with showsStage adds the stage to the tip.
        if (m_showsStage)
            tip += u" · "_s + change.stageSummary();
        return AlertText::plainToolTip(tip);
    }
    case Qt::AccessibleTextRole:
        return change.kindLabel() + u": "_s + displayPath(change);
    default:
        return {};
    }
}

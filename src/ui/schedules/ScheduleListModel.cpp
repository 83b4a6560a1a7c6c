/*
 * Holds the window's schedule rows for a Qt item view and tells the view which of them changed.
 * setRows() is the one way rows get in: it compares the new list with the held one, so unchanged
 * rows send no signal and a changed set or order of entries resets the model. Names and
 * descriptions are worked out by ScheduleRow at each data() request, which is why timeChanged()
 * stores nothing and merely signals.
 */
#include "ui/schedules/ScheduleListModel.h"

#include "ui/schedules/ScheduleRow.h"

#include <core/process/Clock.h>

using namespace Qt::StringLiterals;

ScheduleListModel::ScheduleListModel(QObject* parent) : QAbstractListModel(parent) {}

bool ScheduleListModel::setRows(const QList<ScheduleRowState>& rows)
{
    bool sameIds = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].entry.id == m_rows[i].entry.id;
    // A reset invalidates persistent indexes, so a ScheduleRowControls made for an old row stops
    // passing on its clicks. Rows that keep their order take the in-place path below, and their
    // controls stay usable.
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return true;
    }
    bool changed = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        changed = true;
        emit dataChanged(index(int(i)), index(int(i)));
    }
    return changed;
}

void ScheduleListModel::timeChanged()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size() - 1)));
}

// The pointer goes into m_rows, so it must not be kept past the next setRows(). A row out of range
// gives null.
const ScheduleRowState* ScheduleListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

int ScheduleListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScheduleListModel::data(const QModelIndex& index, int role) const
{
    const ScheduleRowState* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ScheduleRow::title(row->entry);
    case Qt::AccessibleDescriptionRole:
        // What the row shows besides its name, read out by assistive technology.
        return ScheduleRow::ruleText(row->entry) + u" · "_s +
               ScheduleRow::nextText(row->entry, Clock::now()) + u" · "_s +
               ScheduleRow::statusLine(*row, Clock::now()).text;
    case IdRole:
        return row->entry.id;
    case EnabledRole:
        return row->entry.isEnabled;
    case RunningRole:
        return row->isRunning;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScheduleListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "scheduleId");
    names.insert(EnabledRole, "enabled");
    names.insert(RunningRole, "running");
    return names;
}

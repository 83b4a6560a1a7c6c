#pragma once
// The rows of the schedules list, one per entry in the window's order.

#include "ui/schedules/ScheduleRowState.h"

#include <QAbstractListModel>
#include <QList>

class ScheduleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, EnabledRole, RunningRole };

    explicit ScheduleListModel(QObject* parent = nullptr);

    // Same entries in the same order change in place; anything else resets the list. False when every row
    // was as given already.
    bool setRows(const QList<ScheduleRowState>& rows);
    const QList<ScheduleRowState>& rows() const { return m_rows; }
    const ScheduleRowState* rowAt(int row) const;
    // The clock moved on (or was set): every row's next run and status are told again.
    void timeChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ScheduleRowState> m_rows;
};
